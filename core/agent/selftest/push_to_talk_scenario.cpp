#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

// What the driver keeps for its checks.
struct PttSeen {
  bool ready_at_cold_press = true;
  AgentNotice cold_exchange = notice::Failed{};
  AgentNotice turn_1 = notice::Failed{};
  AgentNotice turn_2 = notice::Failed{};
  AgentNotice tap_ended = notice::Failed{};
  bool open_after_tap = true;
};

asio::awaitable<ScenarioResult> ptt_mock(Listener listener) {
  auto cold = co_await accept_setup(*listener, true);
  if (!cold) co_return std::unexpected(cold.error());
  if (auto served = co_await serve_ptt_turn(*cold, "What is the capital of Sweden?", "Stockholm."); !served) {
    co_return served;
  }
  if (auto closed = co_await finish(*cold); !closed) co_return closed;
  auto held = co_await accept_setup(*listener, true);
  if (!held) co_return std::unexpected(held.error());
  if (auto served = co_await serve_ptt_turn(*held, "What is the capital of Norway?", "Oslo."); !served) co_return served;
  if (auto served = co_await serve_ptt_turn(*held, "What is two plus two?", "Four."); !served) co_return served;
  co_return co_await finish(*held);
}

bool reply_is(const AgentNotice& event, std::string_view reply) {
  const auto* exchange = std::get_if<notice::Exchange>(&event);
  return exchange && exchange->reply == reply;
}

asio::awaitable<ScenarioResult> cold_phase(std::shared_ptr<StartedAgent> agent, PttSeen& seen) {
  send(*agent, command::HoldStart{});
  send(*agent, command::MicChunk{tone_pcm(3200)});
  auto probe = co_await agent->handle.snapshot();
  seen.ready_at_cold_press = probe && probe->session_ready;
  send(*agent, command::HoldEnd{false});
  auto exchange = co_await expect_event(agent->notices, "cold ptt exchange", &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  seen.cold_exchange = std::move(*exchange);
  send(*agent, command::EndConversation{"reset"});
  if (auto ended = co_await expect_event(agent->notices, "cold ptt ended", &is_notice<notice::ConversationEnded>);
      !ended) {
    co_return std::unexpected(ended.error());
  }
  co_return check(!seen.ready_at_cold_press && reply_is(seen.cold_exchange, "Stockholm."), "cold ptt assertions");
}

asio::awaitable<ScenarioResult> held_phase(std::shared_ptr<StartedAgent> agent, PttSeen& seen) {
  send(*agent, command::HoldStart{});
  if (auto ready = co_await expect_event(agent->notices, "ptt ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  send(*agent, command::MicChunk{tone_pcm(3200)});
  send(*agent, command::HoldEnd{false});
  auto first = co_await expect_event(agent->notices, "ptt turn 1", &is_notice<notice::Exchange>);
  if (!first) co_return std::unexpected(first.error());
  seen.turn_1 = std::move(*first);
  if (auto closed = check(agent->handle.state().mic_closed, "ptt mic closed while key up"); !closed) co_return closed;
  send(*agent, command::MicChunk{tone_pcm(3200)});
  send(*agent, command::HoldStart{});
  send(*agent, command::MicChunk{tone_pcm(3200)});
  send(*agent, command::HoldEnd{true});
  auto second = co_await expect_event(agent->notices, "ptt turn 2", &is_notice<notice::Exchange>);
  if (!second) co_return std::unexpected(second.error());
  seen.turn_2 = std::move(*second);
  send(*agent, command::HoldStart{});
  send(*agent, command::HoldEnd{false});
  auto ended = co_await expect_event(agent->notices, "ptt tap close", &is_notice<notice::ConversationEnded>);
  if (!ended) co_return std::unexpected(ended.error());
  seen.tap_ended = std::move(*ended);
  auto probe = co_await agent->handle.snapshot();
  seen.open_after_tap = probe && probe->session_open;
  (void)co_await agent->handle.shutdown();
  const bool holds = reply_is(seen.turn_1, "Oslo.") && reply_is(seen.turn_2, "Four.") &&
                     agent_event_eq(seen.tap_ended, notice::ConversationEnded{"you closed it"}) &&
                     !seen.open_after_tap;
  co_return check(holds, "ptt full assertions");
}

asio::awaitable<ScenarioResult> ptt_client(std::shared_ptr<StartedAgent> agent) {
  PttSeen seen;
  if (auto cold = co_await cold_phase(agent, seen); !cold) co_return cold;
  co_return co_await held_phase(agent, seen);
}

asio::awaitable<ScenarioResult> ptt_body(ScenarioPlace place) {
  return run_conversation(place, "push-to-talk", {}, &ptt_mock, &ptt_client);
}

}  // namespace

asio::awaitable<bool> push_to_talk_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("push-to-talk", std::move(context.home), &ptt_body);
}

}  // namespace zanvel::agent::selftest
