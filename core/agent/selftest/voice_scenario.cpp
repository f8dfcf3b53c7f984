#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/files/unicode_text.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

struct VoiceSeen {
  notice::Exchange exchange;
  std::uint64_t reply_audio_bytes = 0;
};

asio::awaitable<ScenarioResult> voice_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  auto chunk = co_await recv_json(*session, "voice audio chunk");
  if (!chunk) co_return std::unexpected(chunk.error());
  if (!has_value_at(*chunk, "/realtimeInput/audio/data")) co_return check(false, "voice audio payload");
  const auto speech_end = voice_activity("ACTIVITY_END");
  if (auto sent = co_await send_json(*session, speech_end); !sent) co_return sent;
  const auto reply = server_turn("Hey Zanvel, what is two plus two?", "Four.");
  if (auto sent = co_await send_json(*session, reply); !sent) co_return sent;
  co_return co_await finish(*session);
}

bool fresh_session(const AgentNotice& notice) {
  const auto* ready = std::get_if<notice::SessionReady>(&notice);
  return ready && !ready->resumable;
}

asio::awaitable<ScenarioResult> voice_client(std::shared_ptr<StartedAgent> agent, std::shared_ptr<VoiceSeen> seen) {
  (void)agent->handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "voice ready", &fresh_session); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent->handle.try_send(command::MicChunk{tone_pcm(3200)});
  auto exchange = co_await expect_event(agent->notices, "voice exchange", &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  seen->exchange = std::get<notice::Exchange>(*exchange);
  auto snapshot = co_await agent->handle.snapshot();
  seen->reply_audio_bytes = snapshot ? snapshot->reply_audio_bytes : 0;
  (void)agent->handle.try_send(command::EndConversation{"done"});
  if (auto ended = co_await expect_event(agent->notices, "voice ended", &is_notice<notice::ConversationEnded>); !ended) {
    co_return std::unexpected(ended.error());
  }
  (void)co_await agent->handle.shutdown();
  co_return ScenarioResult{};
}

asio::awaitable<ScenarioResult> voice_body(ScenarioPlace place) {
  auto listener = bind_mock_listener(place.runtime.executor());
  if (!listener) co_return std::unexpected(listener.error());
  auto started = start_agent(place, **listener);
  if (!started) co_return std::unexpected(started.error());
  auto agent = std::make_shared<StartedAgent>(std::move(*started));
  auto seen = std::make_shared<VoiceSeen>();
  auto mock = voice_mock(*listener);
  auto client = voice_client(agent, seen);
  if (auto ran = co_await run_halves("voice", std::move(mock), std::move(client)); !ran) co_return ran;
  const bool named = files::to_lower(seen->exchange.user).find("zanvel") != std::string::npos;
  co_return check(named && seen->exchange.reply == "Four." && seen->reply_audio_bytes != 0, "voice assertions");
}

}  // namespace

asio::awaitable<bool> voice_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("voice", std::move(context.home), &voice_body);
}

}  // namespace zanvel::agent::selftest
