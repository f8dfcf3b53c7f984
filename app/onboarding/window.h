// The onboarding window as the flow drives it: opened (waiting for the main thread), kept on
// top, resized keeping its centre and closed (queued without waiting). Safe from any thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shell.h"
#include "app/windows/onboarding_window.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_actions {

windows::OnboardingWindowRequest window_request(const onboarding::Stage& stage,
                                                std::optional<onboarding::OnboardingStep> step, bool clean,
                                                bool jumper);

// Raises the window at the stage's size, or builds it; runs on the main thread and waits there.
std::expected<std::shared_ptr<shell::Window>, std::string> open_onboarding_window(
    shell::Shell& app, const onboarding::Stage& stage, std::optional<onboarding::OnboardingStep> step, bool clean,
    bool jumper);

void set_on_top(shell::Shell& app, bool on_top);
void schedule_resize(shell::Shell& app, const onboarding::Stage& stage, bool jumper);
void close_onboarding_window(shell::Shell& app);

}  // namespace zanvel::onboarding_actions
