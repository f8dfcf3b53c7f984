#include "app/onboarding/practice.h"

#include "app/onboarding/bridge.h"

namespace zanvel::onboarding_actions {
namespace {

class BridgePractice final : public writer_bridge::OnboardingPractice {
 public:
  void with_tour(shell::Shell& app, const std::function<bool(writer_bridge::LockedTour&)>& report) override {
    onboarding_bridge::change_and_emit(app, [&](onboarding::OnboardingState& state) {
      StateTour tour(state);
      return report(tour);
    });
  }
};

}  // namespace

void register_practice(shell::Shell& app) {
  if (!app.states().get<onboarding_bridge::OnboardingBridge>()) return;
  (void)app.states().manage<writer_bridge::OnboardingPractice>(std::make_shared<BridgePractice>());
}

}  // namespace zanvel::onboarding_actions
