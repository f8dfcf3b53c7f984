// The microphone-check switch: keeps the audio thread's devices open for the live level while the
// tour shows its microphone step in an open window. Nothing without the voice bridge.
#pragma once

#include "app/shell/shell.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_actions {

void send_mic_check(shell::Shell& app, bool on);

// True while `state` stands at the tour's microphone step.
inline bool at_mic_check(const onboarding::OnboardingState& state) {
  return state.stage.is_tutorial(onboarding::TutorialStep::MicCheck);
}

}  // namespace zanvel::onboarding_actions
