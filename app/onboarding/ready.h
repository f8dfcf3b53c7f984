// The onboarding page's "onboarding-ready" report ({"step", "completed"}, sent once it has painted
// a state) and a listener that hands each report to its receiver. A payload that does not read is
// dropped without a word. Register and remove on the main thread.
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

// Listens for "onboarding-ready" from the onboarding window; `on_ready` runs on the main thread.
shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready);

}  // namespace zanvel::onboarding_actions
