#include <memory>
#include <string>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr int kIgnoreRequests = 3;

Json ignore_request(int number) {
  const Json call = {{"id", "noise-" + std::to_string(number)}, {"name", "ignore_audio"}, {"args", Json::object()}};
  return {{"toolCall", {{"functionCalls", Json::array({call})}}}};
}

bool status_is_ok(const Json& answer) {
  constexpr std::string_view kStatus = "/toolResponse/functionResponses/0/response/status";
  return has_value_at(answer, kStatus) && answer.at(Json::json_pointer(std::string(kStatus))) == Json("ok");
}

asio::awaitable<ScenarioResult> noise_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  for (int number = 1; number <= kIgnoreRequests; ++number) {
    const Json request = ignore_request(number);
    if (auto sent = co_await send_json(*session, request); !sent) co_return sent;
    auto answer = co_await recv_json(*session, "ignore_audio response");
    if (!answer) co_return std::unexpected(answer.error());
    if (auto ok = check(status_is_ok(*answer), "ignore_audio status ok"); !ok) co_return ok;
  }
  co_return co_await finish(*session);
}

asio::awaitable<ScenarioResult> noise_client(std::shared_ptr<StartedAgent> agent) {
  (void)agent->handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "noise ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  auto ended = co_await expect_event(agent->notices, "noise ended", &is_notice<notice::ConversationEnded>);
  if (!ended) co_return std::unexpected(ended.error());
  auto snapshot = co_await agent->handle.snapshot();
  const bool session_open = snapshot && snapshot->session_open;
  (void)co_await agent->handle.shutdown();
  const bool holds = agent_event_eq(*ended, notice::ConversationEnded{"only background noise"}) && !session_open;
  co_return check(holds, "noise assertions");
}

asio::awaitable<ScenarioResult> noise_body(ScenarioPlace place) {
  return run_conversation(place, "noise", {}, &noise_mock, &noise_client);
}

}  // namespace

asio::awaitable<bool> noise_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("noise", std::move(context.home), &noise_body);
}

}  // namespace zanvel::agent::selftest
