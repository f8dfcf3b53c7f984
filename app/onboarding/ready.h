// The onboarding page's "onboarding-ready" report ({"step", "completed"} and the frame's "stamp",
// sent once it has painted a state) and a listener that hands each report on once the window
// shows it. A payload that does not read is dropped without a word. Register and remove on the
// main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/selftest/ready_stamp.h"
#include "app/shell/shell.h"

namespace zanvel::onboarding_actions {

struct ReadyEvent {
  std::string step;
  bool completed = false;
  // The stamp the page drew in the frame that shows the state.
  std::optional<int> stamp;
  friend bool operator==(const ReadyEvent&, const ReadyEvent&) = default;
};

// The page draws each report's ready stamp (app/selftest/ready_stamp.h) in the frame that shows
// the reported state, each bit's pixel at kReadyStampAlpha, over the window's clear corner: the
// window's own pixels carry it as their alpha.
inline constexpr int kReadyStampAlpha = 12;

// The stamp of the row's alphas (0 when none is set); an alpha counts from half the stamp's.
int stamp_of_alphas(std::span<const std::uint8_t, selftest::ready_stamp::kStampBits> alphas);
// The stamp the window's own pixels show, read from the X server; none when the window has no
// alpha to read.
std::optional<int> shown_ready_stamp(shell::Window& window);

std::optional<ReadyEvent> read_ready_event(const nlohmann::ordered_json& payload);

// Listens for "onboarding-ready" from the onboarding window; `on_ready` runs on the main thread
// once the window has painted what the page reported; not when the window closes first or the
// listener has been removed.
shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready);

}  // namespace zanvel::onboarding_actions
