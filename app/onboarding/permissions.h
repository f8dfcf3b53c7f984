// The permission card's checks on X11, where nothing is granted per program: the microphone is
// there when the audio host has a default input, the screen when one capture succeeds, and
// accessibility when the session bus's accessibility status can be switched on and reads back
// on. Each blocks briefly; call off the main thread where the caller can.
#pragma once

#include <memory>

#include "app/shell/shell.h"
#include "core/desktop/ports.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_actions {

// The audio host reports a default capture device.
bool microphone_available();
// One capture of the display under the pointer succeeds.
bool screen_capture_works(desktop::ScreenPort& screen);
// Sets org.a11y.Status IsEnabled on the session bus's accessibility bus and reads it back true.
bool accessibility_enabled_on_bus();

// The check of `permission`, told to the dashboard's permission facts when they are there.
bool check_permission(shell::Shell& app, onboarding::OnboardingPermission permission);

// The screen port the checks use, a managed state registered by the start-up.
struct OnboardingScreen {
  std::shared_ptr<desktop::ScreenPort> port;
};

}  // namespace zanvel::onboarding_actions
