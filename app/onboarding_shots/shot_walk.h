// The walk of the "onboarding-shots" self-test: opens the onboarding window, and for each step
// hands its state to the bridge and the page, waits until the page reports that step drawn and
// takes the shot. Runs on the test's body thread; every window operation goes to the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/onboarding_shots/shot_plan.h"
#include "app/selftest/app_handle.h"
#include "app/shell/window.h"
#include "core/onboarding/state.h"

namespace zanvel::selftest::onboarding_shots {

// The self-test's name, as its report lines give it.
inline constexpr std::string_view kSelftestName = "onboarding-shots";

// Replaces the state the onboarding bridge holds (under its lock), saving and sending nothing.
using SetBridgeState = std::function<std::expected<void, std::string>(const onboarding::OnboardingState&)>;

// Opens the onboarding window on its first step in screenshot mode.
using OpenWindow = std::function<std::expected<std::shared_ptr<shell::Window>, std::string>()>;

struct WalkLinks {
  SetBridgeState set_bridge_state;
  OpenWindow open_window;
};

// Stores the state in the bridge; with `resize`, resizes the window to the state's stage (keeping
// its centre) and waits at most 5 s until its view has that size, so that the page lays the state
// out at it; then sends "onboarding-state" to the pages.
std::expected<void, std::string> push_state(const AppHandle& app, const WalkLinks& links,
                                            const onboarding::OnboardingState& state, bool resize);

// The whole walk; writes its one failure line to standard error and gives whether it passed.
bool run_steps(const AppHandle& app, const std::filesystem::path& folder, const WalkLinks& links);

}  // namespace zanvel::selftest::onboarding_shots
