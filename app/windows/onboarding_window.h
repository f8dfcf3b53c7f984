// The onboarding window: its size by stage and step, its page address by request, and the
// main-thread operations that open, raise, resize and close it. The pure builders are safe from
// any thread; the operations run on the main thread only.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/error.h"
#include "app/shell/shell.h"
#include "app/shell/window.h"

namespace zanvel::windows {

enum class OnboardingStage { PreSignIn, NotchPermissions, TourInvite, Tutorial, Completed };

enum class PreSignInStep {
  WhatIsZanvel,
  WhereZanvelLives,
  ZanvelGetsLost,
  WhereHeardAbout,
  PickLanguage,
  PickVoiceLanguage,
  OpenZanvel,
  Hatched,
  SkillSelection,
  Subagents,
  ReadyToStart,
};

struct OnboardingWindowRequest {
  OnboardingStage stage = OnboardingStage::PreSignIn;
  PreSignInStep pre_sign_in_step = PreSignInStep::WhatIsZanvel;
  // One of the onboarding step names ("micCheck"), or none.
  std::optional<std::string> jump_step;
  bool clean = false;
  bool jumper = false;
  // Runs on the main thread once a window built for this request has closed, by any road.
  std::function<void()> on_closed;
};

// True for the 28 onboarding step names.
bool is_onboarding_step(std::string_view name);

shell::Size onboarding_window_size(const OnboardingWindowRequest& request);

// "index.html?view=onboarding", then "&step=<name>", then "&clean=1" or "&jumper=1". Fails with
// "unknown onboarding step: <name>" for a jump step that is not a step name.
std::expected<std::string, shell::ShellError> onboarding_page(const OnboardingWindowRequest& request);

// Raises the existing window at the request's size, or builds it hidden and shows it once its
// page has loaded; failures of the build read "build onboarding window: <error>".
std::expected<std::shared_ptr<shell::Window>, shell::ShellError> open_onboarding(
    shell::Shell& shell, const OnboardingWindowRequest& request);

// These do nothing when there is no onboarding window; their errors are ignored.
void set_onboarding_on_top(shell::Shell& shell, bool on_top);
// Keeps the window's centre where it is.
void resize_onboarding(shell::Shell& shell, shell::Size logical);
void close_onboarding(shell::Shell& shell);

}  // namespace zanvel::windows
