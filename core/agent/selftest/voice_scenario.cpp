#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/files/unicode_text.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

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

asio::awaitable<ScenarioResult> voice_client(std::shared_ptr<StartedAgent> agent) {
  (void)agent->handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "voice ready", &fresh_session); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent->handle.try_send(command::MicChunk{tone_pcm(3200)});
  auto exchange = co_await expect_event(agent->notices, "voice exchange", &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  const auto heard = std::get<notice::Exchange>(*exchange);
  auto snapshot = co_await agent->handle.snapshot();
  const std::uint64_t reply_audio_bytes = snapshot ? snapshot->reply_audio_bytes : 0;
  (void)agent->handle.try_send(command::EndConversation{"done"});
  if (auto ended = co_await expect_event(agent->notices, "voice ended", &is_notice<notice::ConversationEnded>); !ended) {
    co_return std::unexpected(ended.error());
  }
  (void)co_await agent->handle.shutdown();
  const bool named = files::to_lower(heard.user).find("zanvel") != std::string::npos;
  co_return check(named && heard.reply == "Four." && reply_audio_bytes != 0, "voice assertions");
}

asio::awaitable<ScenarioResult> voice_body(ScenarioPlace place) {
  return run_conversation(place, "voice", {}, &voice_mock, &voice_client);
}

}  // namespace

asio::awaitable<bool> voice_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("voice", std::move(context.home), &voice_body);
}

}  // namespace zanvel::agent::selftest
