#include <chrono>
#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/runtime/clock.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

constexpr auto kIdleLimit = std::chrono::seconds(6);
constexpr auto kSilence = std::chrono::seconds(7);
constexpr std::string_view kPrompt = "Say hi in three words.";

asio::awaitable<ScenarioResult> idle_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  if (auto prompt = co_await recv_json(*session, "idle prompt"); !prompt) co_return std::unexpected(prompt.error());
  const auto reply = server_turn(kPrompt, "Hi there friend.");
  if (auto sent = co_await send_json(*session, reply); !sent) co_return sent;
  co_return co_await finish(*session);
}

struct IdleSeen {
  AgentNotice ended = notice::Failed{};
  AgentPhase phase = AgentPhase::Error;
};

asio::awaitable<ScenarioResult> wait_for_idle_end(ScenarioPlace place, StartedAgent& agent, IdleSeen& seen) {
  PausedClock paused(place.runtime);
  runtime::clock::advance(kSilence);
  auto ended = co_await wait_event_skipping_failures(agent.notices, "idle ended", &is_notice<notice::ConversationEnded>);
  paused.resume();
  if (!ended) co_return std::unexpected(ended.error());
  seen.ended = std::move(*ended);
  seen.phase = agent.handle.state().phase;
  co_return ScenarioResult{};
}

asio::awaitable<ScenarioResult> idle_body(ScenarioPlace place) {
  auto listener = bind_mock_listener(place.runtime.executor());
  if (!listener) co_return std::unexpected(listener.error());
  auto started = start_agent(place, **listener, {.idle_timeout = kIdleLimit});
  if (!started) co_return std::unexpected(started.error());
  StartedAgent& agent = *started;
  auto mock_task = runtime::spawn(place.runtime, idle_mock(*listener));
  (void)agent.handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent.notices, "idle ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent.handle.try_send(command::UserText{std::string(kPrompt)});
  if (auto exchange = co_await expect_event(agent.notices, "idle exchange", &is_notice<notice::Exchange>); !exchange) {
    co_return std::unexpected(exchange.error());
  }
  IdleSeen seen;
  if (auto idle = co_await wait_for_idle_end(place, agent, seen); !idle) co_return idle;
  (void)co_await agent.handle.shutdown();
  (void)co_await runtime::timeout(kStepLimit, mock_task.join());
  co_return check(agent_event_eq(seen.ended, notice::ConversationEnded{"nobody talked for 6 s"}) &&
                      seen.phase == AgentPhase::Idle,
                  "idle assertions");
}

}  // namespace

asio::awaitable<bool> idle_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("idle", std::move(context.home), &idle_body);
}

}  // namespace zanvel::agent::selftest
