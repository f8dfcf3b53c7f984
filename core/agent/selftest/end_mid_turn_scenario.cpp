#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kStoryAsk = "Tell me a long story about a fox who learns to sail.";
constexpr std::string_view kEndReason = "you closed it";
// Samples 3072 and 6144 as 16-bit little-endian PCM, in Base64.
constexpr std::string_view kStoryAudio = "AAwAGA==";

// Her reply begun and never finished: no turnComplete.
Json story_start() {
  const Json audio = {{"inlineData", {{"mimeType", "audio/pcm;rate=24000"}, {"data", kStoryAudio}}}};
  return {{"serverContent",
           {{"outputTranscription", {{"text", "Once upon a time, a fox learned to sail."}}},
            {"modelTurn", {{"parts", Json::array({audio})}}}}}};
}

bool mentions_fox(const std::optional<std::string>& text) {
  return text && text->find("fox") != std::string::npos;
}

asio::awaitable<ScenarioResult> end_mid_turn_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  auto typed = co_await recv_json(*session, "end-mid-turn text");
  if (!typed) co_return std::unexpected(typed.error());
  if (auto ok = check(mentions_fox(text_at(*typed, "/realtimeInput/text")), "end-mid-turn prompt"); !ok) co_return ok;
  const Json story = story_start();
  if (auto sent = co_await send_json(*session, story); !sent) co_return sent;
  co_return co_await finish(*session);
}

struct EndSeen {
  AgentNotice exchange;
  AgentNotice ended;
  AgentPhase phase;
};

bool assertions_hold(const EndSeen& seen) {
  const auto* exchange = std::get_if<notice::Exchange>(&seen.exchange);
  return exchange && exchange->user.find("fox") != std::string::npos &&
         exchange->reply.find("fox") != std::string::npos &&
         agent_event_eq(seen.ended, notice::ConversationEnded{std::string(kEndReason)}) &&
         seen.phase == AgentPhase::Idle;
}

asio::awaitable<ScenarioResult> end_mid_turn_client(std::shared_ptr<StartedAgent> agent) {
  (void)agent->handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "end-mid-turn ready", &is_notice<notice::SessionReady>);
      !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent->handle.try_send(command::UserText{std::string(kStoryAsk)});
  if (auto sound = co_await expect_event(agent->notices, "end-mid-turn first sound",
                                         &is_notice<notice::FirstSoundLatency>);
      !sound) {
    co_return std::unexpected(sound.error());
  }
  (void)agent->handle.try_send(command::EndConversation{std::string(kEndReason)});
  auto exchange = co_await expect_event(agent->notices, "end-mid-turn exchange", &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  auto ended = co_await expect_event(agent->notices, "end-mid-turn ended", &is_notice<notice::ConversationEnded>);
  if (!ended) co_return std::unexpected(ended.error());
  const EndSeen seen{std::move(*exchange), std::move(*ended), agent->handle.state().phase};
  (void)co_await agent->handle.shutdown();
  co_return check(assertions_hold(seen), "end-mid-turn assertions");
}

asio::awaitable<ScenarioResult> end_mid_turn_body(ScenarioPlace place) {
  return run_conversation(place, "end-mid-turn", {}, &end_mid_turn_mock, &end_mid_turn_client);
}

}  // namespace

asio::awaitable<bool> end_mid_turn_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("end-mid-turn", std::move(context.home), &end_mid_turn_body);
}

}  // namespace zanvel::agent::selftest
