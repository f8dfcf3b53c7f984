#include <array>
#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

struct Turn {
  std::string_view question;
  std::string_view answer;
  std::string_view label;
};

constexpr std::array<Turn, 3> kTurns{{
    {"What is the capital of Norway?", "Oslo.", "open-talk turn 1"},
    {"What is two plus two?", "Four.", "open-talk turn 2"},
    {"And what is the capital of Sweden?", "Stockholm.", "open-talk turn 3"},
}};

// What the client keeps until its verdict.
struct OpenTalkSeen {
  std::array<std::string, 3> replies;
  AgentNotice ended = notice::Failed{};
  bool mic_open = false;
  bool session_open = true;
};

asio::awaitable<ScenarioResult> open_talk_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  for (const Turn& turn : kTurns) {
    auto audio = co_await recv_json(*session, "open-talk audio");
    if (!audio) co_return std::unexpected(audio.error());
    if (!has_value_at(*audio, "/realtimeInput/audio/data")) co_return check(false, "open-talk audio payload");
    const auto reply = server_turn(turn.question, turn.answer);
    if (auto sent = co_await send_json(*session, reply); !sent) co_return sent;
  }
  co_return co_await finish(*session);
}

asio::awaitable<ScenarioResult> await_reply(StartedAgent& agent, std::string_view label, std::string& reply) {
  auto exchange = co_await expect_event(agent.notices, label, &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  reply = std::get<notice::Exchange>(*exchange).reply;
  co_return ScenarioResult{};
}

asio::awaitable<ScenarioResult> open_talk_client(std::shared_ptr<StartedAgent> agent) {
  OpenTalkSeen seen;
  send(*agent, command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "open-talk ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  send(*agent, command::MicChunk{tone_pcm(3200)});
  if (auto got = co_await await_reply(*agent, kTurns[0].label, seen.replies[0]); !got) co_return got;
  send(*agent, command::HoldStart{});
  send(*agent, command::MicChunk{tone_pcm(3200)});
  send(*agent, command::HoldEnd{true});
  if (auto got = co_await await_reply(*agent, kTurns[1].label, seen.replies[1]); !got) co_return got;
  auto held = co_await agent->handle.snapshot();
  seen.mic_open = held && !held->hold_to_talk && !agent->handle.state().mic_closed;
  send(*agent, command::MicChunk{tone_pcm(3200)});
  if (auto got = co_await await_reply(*agent, kTurns[2].label, seen.replies[2]); !got) co_return got;
  send(*agent, command::HoldStart{});
  send(*agent, command::HoldEnd{false});
  auto ended = co_await expect_event(agent->notices, "open-talk tap close", &is_notice<notice::ConversationEnded>);
  if (!ended) co_return std::unexpected(ended.error());
  seen.ended = std::move(*ended);
  auto closed = co_await agent->handle.snapshot();
  seen.session_open = closed && closed->session_open;
  (void)co_await agent->handle.shutdown();
  bool holds = seen.mic_open;
  for (std::size_t i = 0; i < kTurns.size(); ++i) holds = holds && seen.replies[i] == kTurns[i].answer;
  holds = holds && agent_event_eq(seen.ended, notice::ConversationEnded{"you closed it"}) && !seen.session_open;
  co_return check(holds, "open-talk assertions");
}

asio::awaitable<ScenarioResult> open_talk_body(ScenarioPlace place) {
  return run_conversation(place, "open-talk", {}, &open_talk_mock, &open_talk_client);
}

}  // namespace

asio::awaitable<bool> open_talk_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("open-talk", std::move(context.home), &open_talk_body);
}

}  // namespace zanvel::agent::selftest
