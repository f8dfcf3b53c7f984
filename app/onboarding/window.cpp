#include "app/onboarding/window.h"

#include <fmt/format.h>

#include "app/onboarding/mic_switch.h"
#include "app/shell/main_loop.h"
#include "core/log/log.h"

namespace zanvel::onboarding_actions {
namespace {

windows::OnboardingStage window_stage(onboarding::StageKind kind) {
  return static_cast<windows::OnboardingStage>(static_cast<int>(kind));
}

// Runs `step` on the main thread without waiting; logs "<what> schedule failed" when it cannot.
void queue(std::string_view what, std::function<void()> step) {
  if (shell::on_main_thread()) {
    step();
    return;
  }
  if (!shell::post(std::move(step))) log::write_line(fmt::format("onboarding: {} schedule failed: main loop not running", what));
}

}  // namespace

windows::OnboardingWindowRequest window_request(const onboarding::Stage& stage,
                                                std::optional<onboarding::OnboardingStep> step, bool clean,
                                                bool jumper) {
  windows::OnboardingWindowRequest request;
  request.stage = window_stage(stage.kind);
  if (stage.kind == onboarding::StageKind::PreSignIn) {
    request.pre_sign_in_step = static_cast<windows::PreSignInStep>(stage.step);
  }
  if (step) request.jump_step = std::string(onboarding::step_name(*step));
  request.clean = clean;
  request.jumper = jumper;
  return request;
}

std::expected<std::shared_ptr<shell::Window>, std::string> open_onboarding_window(
    shell::Shell& app, const onboarding::Stage& stage, std::optional<onboarding::OnboardingStep> step, bool clean,
    bool jumper) {
  windows::OnboardingWindowRequest request = window_request(stage, step, clean, jumper);
  shell::Shell* shell = &app;
  request.on_closed = [shell] { send_mic_check(*shell, false); };
  auto opened = shell::call_on_main<std::shared_ptr<shell::Window>>(
      "onboarding open", [shell, request]() { return windows::open_onboarding(*shell, request); });
  if (!opened) return std::unexpected(opened.error().message);
  return *opened;
}

void set_on_top(shell::Shell& app, bool on_top) {
  shell::Shell* shell = &app;
  queue("on-top", [shell, on_top] { windows::set_onboarding_on_top(*shell, on_top); });
}

void schedule_resize(shell::Shell& app, const onboarding::Stage& stage, bool jumper) {
  const shell::Size size = windows::onboarding_window_size(window_request(stage, std::nullopt, false, jumper));
  shell::Shell* shell = &app;
  queue("resize", [shell, size] { windows::resize_onboarding(*shell, size); });
}

void close_onboarding_window(shell::Shell& app) {
  shell::Shell* shell = &app;
  queue("close", [shell] { windows::close_onboarding(*shell); });
}

}  // namespace zanvel::onboarding_actions
