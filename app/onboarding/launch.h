// The onboarding at launch and on request: the launch decision with its three switches
// ("--zanvel-onboarding", "--zanvel-clean", "--zanvel-step <name>"), the replay from the tray or
// the dashboard's help page, and the updater's check before a restart. Safe from any thread;
// opening waits for the main thread (or runs at once on it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_actions {

struct LaunchSwitches {
  bool onboarding = false;
  bool clean = false;
  std::optional<onboarding::OnboardingStep> step;
  friend bool operator==(const LaunchSwitches&, const LaunchSwitches&) = default;
};
LaunchSwitches launch_switches(const std::vector<std::string>& args);

void start_from_command_line(shell::Shell& app, const std::vector<std::string>& args);
void replay_onboarding(shell::Shell& app);
// True while a bridge is registered and its progress has no completion.
bool onboarding_unfinished(shell::Shell& app);

// Registers the tray's "tray-onboarding" entry, the second start's busy check and the writer's
// practice report.
void register_onboarding_hooks(shell::Shell& app);

}  // namespace zanvel::onboarding_actions
