#include "app/onboarding/commands.h"

#include "app/onboarding/apply.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/speaker_tones.h"
#include "core/onboarding/voice_preview.h"

namespace zanvel::onboarding_actions {
namespace {

using commands::CommandResult;
using onboarding_bridge::OnboardingBridge;

CommandResult state(std::shared_ptr<OnboardingBridge> bridge) { return onboarding::state_json(bridge->snapshot()); }

CommandResult action(std::reference_wrapper<shell::Shell> app, std::shared_ptr<OnboardingBridge> bridge,
                     nlohmann::ordered_json value) {
  auto read = onboarding::read_action(value);
  if (!read) return std::unexpected(commands::invalid_argument_error("onboarding_action", "action", read.error()));
  return onboarding::state_json(apply_action(app.get(), *bridge, *read));
}

CommandResult voice_preview(std::string voice_id) {
  auto clip = onboarding::voice_preview_clip(voice_id);
  if (!clip) return std::unexpected("unknown voice '" + voice_id + "'");
  return *clip;
}

boost::asio::awaitable<CommandResult> speaker_test(std::reference_wrapper<shell::Shell> app) {
  std::optional<std::string> failed = co_await play_speaker_test(app.get());
  if (failed) co_return std::unexpected(std::move(*failed));
  co_return nullptr;
}

boost::asio::awaitable<CommandResult> speaker_check(std::reference_wrapper<shell::Shell> app) {
  std::optional<std::string> failed = co_await check_speaker(app.get());
  if (failed) co_return std::unexpected(std::move(*failed));
  co_return nullptr;
}

}  // namespace

void add_onboarding_commands(commands::CommandTable& table) {
  const commands::State<OnboardingBridge> bridge{"bridge"};
  table.add_inline("onboarding_state", state, bridge);
  table.add_inline("onboarding_action", action, commands::App{}, bridge,
                   commands::Arg<nlohmann::ordered_json>{"action"});
  table.add_inline("onboarding_voice_preview", voice_preview, commands::Arg<std::string>{"voiceId"});
  table.add_task("onboarding_speaker_test", speaker_test, commands::App{});
  table.add_task("onboarding_speaker_check", speaker_check, commands::App{});
}

}  // namespace zanvel::onboarding_actions
