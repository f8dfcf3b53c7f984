#include <algorithm>
#include <chrono>
#include <memory>

#include "core/agent/selftest/scenario_doubles.h"
#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenarios.h"
#include "core/files/unicode_text.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;
using voice::mock::MockMessage;

namespace {

constexpr std::string_view kResumeHandle = "soak-resume-7";
constexpr std::string_view kCodeWordTurn =
    "The code word for this conversation is pineapple forty-two. Just say okay.";
constexpr std::string_view kCodeWordQuestion = "What was the code word I gave you at the start of this conversation?";

using SoakServer = runtime::TaskHandle<ScenarioResult>;

// The next message that carries a typed turn; everything else is dropped.
asio::awaitable<std::expected<Json, ScenarioError>> wait_client_text(MockSession& session, std::string_view label) {
  while (true) {
    auto message = co_await recv_json(session, label);
    if (!message || has_value_at(*message, "/realtimeInput/text")) co_return message;
  }
}

// Reads until the connection's stream ends; a transport error ends it too.
asio::awaitable<void> drain_dropped(MockSession& session) {
  while (true) {
    const MockMessage message = co_await voice::mock::read_message(*session);
    if (message.kind == MockMessage::Kind::Close || message.kind == MockMessage::Kind::End) co_return;
  }
}

asio::awaitable<ScenarioResult> first_connection(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  const Json update = {{"sessionResumptionUpdate", {{"newHandle", kResumeHandle}, {"resumable", true}}}};
  if (auto sent = co_await send_json(*session, update); !sent) co_return sent;
  if (auto typed = co_await wait_client_text(*session, "soak prompt 1"); !typed) co_return std::unexpected(typed.error());
  const Json okay = server_turn("The code word is pineapple forty-two.", "Okay.");
  if (auto sent = co_await send_json(*session, okay); !sent) co_return sent;
  co_await drain_dropped(*session);
  co_return ScenarioResult{};
}

asio::awaitable<ScenarioResult> soak_server(Listener listener) {
  if (auto first = co_await first_connection(listener); !first) co_return first;
  auto session = co_await accept_live(*listener);
  if (!session) co_return std::unexpected(session.error());
  auto setup = co_await recv_json(*session, "soak reconnect setup");
  if (!setup) co_return std::unexpected(setup.error());
  const bool handle_back = text_at(*setup, "/setup/sessionResumption/handle") == kResumeHandle;
  const Json complete = {{"setupComplete", Json::object()}};
  if (auto sent = co_await send_json(*session, complete); !sent) co_return sent;
  if (auto typed = co_await wait_client_text(*session, "soak prompt 2"); !typed) co_return std::unexpected(typed.error());
  const Json answer = server_turn("What was the code word?", handle_back ? "The code word was pineapple forty-two."
                                                                         : "I lost the previous session.");
  if (auto sent = co_await send_json(*session, answer); !sent) co_return sent;
  co_return co_await finish(*session);
}

// Nobody speaks for `length`: the paused clock moves on by it at once. The time elapsed on the
// clock since `start`.
runtime::Clock::duration long_silence(const ScenarioPlace& place, runtime::Clock::time_point start,
                                      runtime::Clock::duration length) {
  PausedClock paused(place.runtime);
  runtime::clock::advance(length);
  return std::max(runtime::Clock::now() - start, runtime::Clock::duration::zero());
}

struct SoakSeen {
  bool resumed = false;
  runtime::Clock::duration elapsed{};
  std::string reply;
  AgentSnapshot snapshot;
};

asio::awaitable<ScenarioResult> soak_client(ScenarioPlace place, StartedAgent& agent, runtime::Clock::duration length,
                                            SoakSeen& seen) {
  const auto start = runtime::Clock::now();
  (void)agent.handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent.notices, "soak ready", &fresh_session); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent.handle.try_send(command::UserText{std::string(kCodeWordTurn)});
  if (auto first = co_await expect_event(agent.notices, "soak ex 1", &is_notice<notice::Exchange>); !first) {
    co_return std::unexpected(first.error());
  }
  (void)agent.handle.try_send(command::Reconnect{});
  auto resumed = co_await expect_event(agent.notices, "soak resumed", &is_notice<notice::SessionReady>);
  if (!resumed) co_return std::unexpected(resumed.error());
  seen.resumed = std::get<notice::SessionReady>(*resumed).resumable;
  seen.elapsed = long_silence(place, start, length);
  (void)agent.handle.try_send(command::UserText{std::string(kCodeWordQuestion)});
  auto second = co_await expect_event(agent.notices, "soak ex 2", &is_notice<notice::Exchange>);
  if (!second) co_return std::unexpected(second.error());
  seen.reply = std::get<notice::Exchange>(*second).reply;
  seen.snapshot = (co_await agent.handle.snapshot()).value_or(AgentSnapshot{});
  (void)agent.handle.try_send(command::EndConversation{"done"});
  if (auto ended = co_await expect_event(agent.notices, "soak ended", &is_notice<notice::ConversationEnded>); !ended) {
    co_return std::unexpected(ended.error());
  }
  (void)co_await agent.handle.shutdown();
  co_return ScenarioResult{};
}

asio::awaitable<ScenarioResult> join_server(const SoakServer& server) {
  auto joined = co_await runtime::timeout(kStepLimit, server.join());
  if (!joined) co_return check(false, "soak server deadline");
  if (!*joined) co_return check(false, "soak server join");
  co_return std::move(**joined);
}

asio::awaitable<ScenarioResult> soak_flow(ScenarioPlace place, double soak_seconds) {
  const auto length = soak_duration(soak_seconds);
  auto listener = bind_mock_listener(place.runtime.executor());
  if (!listener) co_return std::unexpected(listener.error());
  // A screen that answers a bare JPEG start and end marker.
  AgentOptions options{.screen = std::make_shared<StaticScreen>(Bytes{0xFF, 0xD8, 0xFF, 0xD9})};
  auto agent = start_agent(place, **listener, std::move(options));
  if (!agent) co_return std::unexpected(agent.error());
  const SoakServer server = runtime::spawn(place.runtime, soak_server(*listener));
  SoakSeen seen;
  if (auto client = co_await soak_client(place, *agent, length, seen); !client) co_return client;
  if (auto served = co_await join_server(server); !served) co_return served;
  const bool holds = seen.resumed && seen.elapsed >= length && seen.snapshot.images_sent > 0 &&
                     files::to_lower(seen.reply).find("pineapple") != std::string::npos;
  co_return check(holds, "soak assertions");
}

}  // namespace

asio::awaitable<bool> soak_selftest(zanvel::selftest::SelftestContext context) {
  const double length = soak_length(context.args);
  ScenarioBody body = [length](ScenarioPlace place) { return soak_flow(place, length); };
  return scenario_entry("soak", std::move(context.home), std::move(body));
}

}  // namespace zanvel::agent::selftest
