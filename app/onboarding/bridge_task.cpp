#include "app/onboarding/bridge.h"

#include "app/onboarding/mic_switch.h"
#include "app/onboarding/window.h"

namespace zanvel::onboarding_bridge {
namespace {

namespace asio = boost::asio;
using onboarding::OnboardingState;

// Brings the state in line with the roads; emits when a flag changed, and also raises and resizes
// the window when the stage moved to the card.
void follow_roads(shell::Shell& app, const Roads& roads) {
  auto bridge = app.states().get<OnboardingBridge>();
  if (!bridge) return;
  bool moved = false;
  bool left_mic_check = false;
  auto copy = bridge->with_state([&](OnboardingState& state) -> std::optional<OnboardingState> {
    const bool was_at_mic = onboarding_actions::at_mic_check(state);
    if (!apply_roads(state, roads, moved)) return std::nullopt;
    left_mic_check = was_at_mic && !onboarding_actions::at_mic_check(state);
    return state.clone();
  });
  if (!copy) return;
  if (left_mic_check) onboarding_actions::send_mic_check(app, false);
  if (moved) onboarding_actions::set_on_top(app, true);
  emit_state(app, *copy);
  if (moved) onboarding_actions::schedule_resize(app, copy->stage, copy->showStepJumper);
}

}  // namespace

asio::awaitable<void> run(shell::Shell& app, runtime::WatchReceiver<provider::AccountState> account,
                          std::shared_ptr<provider::Provider> provider) {
  for (;;) {
    // A wait of its own: g++ 12 keeps the watch locked after a `while (co_await ...)` whose body
    // reads the watch again.
    auto changed = co_await account.changed();
    if (!changed) co_return;
    const provider::AccountState state = account.borrow_and_update();
    std::optional<provider::ProviderReadiness> readiness;
    if (provider) readiness = provider->readiness();
    follow_roads(app, roads_from(&state, readiness ? &*readiness : nullptr));
  }
}

asio::awaitable<void> follow_readiness(shell::Shell& app, runtime::WatchReceiver<provider::ProviderReadiness> readiness,
                                       std::shared_ptr<account::AccountService> account) {
  for (;;) {
    auto changed = co_await readiness.changed();
    if (!changed) co_return;
    const provider::ProviderReadiness ready = readiness.borrow_and_update();
    std::optional<provider::AccountState> state;
    if (account) state = account->state();
    follow_roads(app, roads_from(state ? &*state : nullptr, &ready));
  }
}

}  // namespace zanvel::onboarding_bridge
