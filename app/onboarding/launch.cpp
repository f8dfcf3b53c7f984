#include "app/onboarding/launch.h"

#include <algorithm>

#include "app/onboarding/bridge.h"
#include "app/onboarding/mic_switch.h"
#include "app/onboarding/practice.h"
#include "app/onboarding/window.h"
#include "app/startup/links.h"
#include "app/tray/tray.h"
#include "core/log/log.h"

namespace zanvel::onboarding_actions {

using onboarding::OnboardingState;
using onboarding_bridge::OnboardingBridge;

LaunchSwitches launch_switches(const std::vector<std::string>& args) {
  LaunchSwitches switches;
  auto has = [&](std::string_view flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  switches.onboarding = has("--zanvel-onboarding");
  switches.clean = switches.onboarding && has("--zanvel-clean");
  auto step = std::find(args.begin(), args.end(), "--zanvel-step");
  if (step != args.end() && std::next(step) != args.end()) switches.step = onboarding::step_from_name(*std::next(step));
  return switches;
}

void start_from_command_line(shell::Shell& app, const std::vector<std::string>& args) {
  const LaunchSwitches switches = launch_switches(args);
  auto bridge = app.states().get<OnboardingBridge>();
  if (!bridge) return;
  const bool completed = bridge->with_progress([&](onboarding::OnboardingProgress& progress) {
    if (switches.onboarding && progress.completedAt) {
      progress.completedAt.reset();
      (void)progress.save();
    }
    return progress.completedAt.has_value();
  });
  if (completed) return;
  const OnboardingState state = bridge->with_state([&](OnboardingState& live) {
    live.cleanCaptureMode = switches.clean;
    live.showStepJumper = switches.onboarding && !switches.clean;
    if (switches.step) live.jump_to_step(*switches.step);
    return live.clone();
  });
  // A jump away from the microphone step leaves the check off.
  if (!at_mic_check(state)) send_mic_check(app, false);
  auto opened = open_onboarding_window(app, state.stage, switches.step, state.cleanCaptureMode, state.showStepJumper);
  if (!opened) {
    log::write_line("onboarding: open failed: " + opened.error());
    return;
  }
  if (at_mic_check(state)) send_mic_check(app, true);
}

void replay_onboarding(shell::Shell& app) {
  auto bridge = app.states().get<OnboardingBridge>();
  if (!bridge) return;
  bridge->with_progress([](onboarding::OnboardingProgress& progress) {
    progress.completedAt.reset();
    auto saved = progress.save();
    if (!saved) log::write_line("onboarding: replay save failed: " + saved.error().message);
  });
  const OnboardingState state = bridge->with_state([&](OnboardingState& live) {
    live = bridge->replay_state(live);
    return live.clone();
  });
  send_mic_check(app, false);
  auto opened = open_onboarding_window(app, state.stage, onboarding::OnboardingStep::WhatIsZanvel, false, false);
  if (!opened) log::write_line("onboarding: replay open failed: " + opened.error());
  onboarding_bridge::emit_state(app, state);
}

bool onboarding_unfinished(shell::Shell& app) {
  auto bridge = app.states().get<OnboardingBridge>();
  if (!bridge) return false;
  return bridge->with_progress([](onboarding::OnboardingProgress& progress) { return !progress.completedAt; });
}

void register_onboarding_hooks(shell::Shell& app) {
  auto busy = std::make_shared<app::OnboardingBusyCheck>();
  busy->busy = [](shell::Shell& shell) { return onboarding_unfinished(shell); };
  (void)app.states().manage(busy);
  auto tray = app.states().get_or_manage<tray::TrayActions>([] { return std::make_shared<tray::TrayActions>(); });
  tray->set("tray-onboarding", [](shell::Shell& shell) { replay_onboarding(shell); });
  register_practice(app);
}

}  // namespace zanvel::onboarding_actions
