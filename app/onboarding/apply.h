// Applying one page action in the desktop process: the state change under the bridge's lock,
// then, with the lock let go, the completion record, the sign-in or install follow-up, the
// window's size, on-top and closing, the microphone-check switch and the "onboarding-state" emit.
#pragma once

#include "app/onboarding/bridge.h"
#include "app/shell/shell.h"
#include "core/onboarding/actions.h"

namespace zanvel::onboarding_actions {

// Never fails; returns the state as it was right after the change.
onboarding::OnboardingState apply_action(shell::Shell& app, onboarding_bridge::OnboardingBridge& bridge,
                                         const onboarding::OnboardingAction& action);

// completedAt = now, saved; the core memory seeded when the save worked. Failures are logged.
void record_completion(onboarding_bridge::OnboardingBridge& bridge);

}  // namespace zanvel::onboarding_actions
