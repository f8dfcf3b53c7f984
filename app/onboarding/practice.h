// The writer's practice gestures reaching the onboarding tour: the bridge's state as the
// writer's LockedTour, registered as its OnboardingPractice. Safe from any thread.
#pragma once

#include "app/shell/shell.h"
#include "app/writer_bridge/practice.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_actions {

// The onboarding state held under the bridge's lock, as the writer's report sees it.
class StateTour final : public writer_bridge::LockedTour {
 public:
  explicit StateTour(onboarding::OnboardingState& state) : state_(state) {}
  int stage() const override { return static_cast<int>(state_.stage.kind); }
  int tutorial_step() const override { return state_.stage.step; }
  void add_completed_step(int step) override { state_.add_completed(static_cast<onboarding::TutorialStep>(step)); }
  bool begin_action(std::string_view action) override { return onboarding::tour::begin_action(state_, action); }
  bool finish_action(std::string_view action, const std::optional<std::string>& failure) override {
    return onboarding::tour::finish_action(state_, action, failure);
  }
  void fail_step(int step, const std::string& failure) override {
    state_.tourFailure = onboarding::TourFailure{static_cast<onboarding::TutorialStep>(step), failure};
  }

 private:
  onboarding::OnboardingState& state_;
};

// Registers the bridge's OnboardingPractice; nothing without a bridge.
void register_practice(shell::Shell& app);

}  // namespace zanvel::onboarding_actions
