// The onboarding page's "onboarding-ready" report ({"step", "completed"}, sent once it has painted
// a state) and a listener that hands each report on once the window shows it. A payload that does
// not read is dropped without a word. Register and remove on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"

namespace zanvel::onboarding_actions {

struct ReadyEvent {
  std::string step;
  bool completed = false;
  friend bool operator==(const ReadyEvent&, const ReadyEvent&) = default;
};

std::optional<ReadyEvent> read_ready_event(const nlohmann::ordered_json& payload);

// Listens for "onboarding-ready" from the onboarding window; `on_ready` runs on the main thread
// once the window has painted what the page reported; not when the window closes first or the
// listener has been removed.
shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready);

}  // namespace zanvel::onboarding_actions
