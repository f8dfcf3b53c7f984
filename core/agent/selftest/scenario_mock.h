// The voice agent scenarios' side of the loopback live service: settings and account that point
// an agent at the mock listener, the agent started over them, and the mock's steps on each
// accepted connection. No step has a timer of its own; the scenario's deadline bounds it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "core/account/account_service.h"
#include "core/agent/agent_deps.h"
#include "core/agent/agent_handle.h"
#include "core/agent/selftest/scenario_frame.h"
#include "core/settings/settings_store.h"
#include "core/voice/mock/mock_socket.h"

namespace zanvel::agent::selftest {

// "test:", the user id, a colon and the user's address: 32 characters.
inline constexpr std::string_view kTestIdentity = "test:agent:agent@scenery.invalid";

using Listener = std::shared_ptr<boost::asio::ip::tcp::acceptor>;

// One accepted, upgraded connection.
using MockSession = std::unique_ptr<voice::mock::MockStream>;

// What the mock home gives the agent: settings that name the mock as gateway and context
// service with the test identity, and the account service over them (nobody signed in).
struct MockServices {
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<account::AccountService> account;
};

struct StartedAgent {
  AgentHandle handle;
  NoticeReceiver notices;
};

// Offers `command` to the started agent without waiting; one it does not take is dropped.
void send(const StartedAgent& agent, AgentCommand command);

// A session that starts afresh, not one resumed.
bool fresh_session(const AgentNotice& notice);

// What a scenario changes in the agent it starts; everything absent keeps the default.
struct AgentOptions {
  std::optional<runtime::Clock::duration> idle_timeout = std::nullopt;
  std::shared_ptr<LiveSessions> live = nullptr;        // replaces the sessions over the mock
  std::shared_ptr<Transcriber> transcriber = nullptr;  // replaces the null transcriber
  std::shared_ptr<ScreenCapture> screen = nullptr;     // replaces the null screen
};

// A listener on 127.0.0.1 with a port the system picks.
std::expected<Listener, ScenarioError> bind_mock_listener(boost::asio::any_io_executor executor);

// "http://127.0.0.1:<port>" of the listener.
std::string mock_url(const boost::asio::ip::tcp::acceptor& listener);

// settings.json of `home` with gatewayURL at the mock; contextURL and contextTestIdentity as
// overrides of this run; the account service built as the desktop builds it.
std::expected<MockServices, ScenarioError> mock_services(const std::filesystem::path& home,
                                                         const boost::asio::ip::tcp::acceptor& listener,
                                                         boost::asio::any_io_executor executor);

// The agent's configuration in a scenario: off the local device ports, `idle_timeout` or none.
AgentConfig scenario_config(std::optional<runtime::Clock::duration> idle_timeout);

// The default dependencies over the mock services and the memory store of `home`, with live
// sessions that go to the mock and memory passes whose model fails at once.
std::expected<AgentDeps, ScenarioError> scenario_deps(const ScenarioPlace& place, const MockServices& services);

// Spawns the agent on the place's runtime and subscribes to its notices at once.
StartedAgent spawn_scenario_agent(const ScenarioPlace& place, AgentConfig config, AgentDeps deps);

// mock_services, scenario_deps with `options`, spawn_scenario_agent.
std::expected<StartedAgent, ScenarioError> start_agent(const ScenarioPlace& place,
                                                        const boost::asio::ip::tcp::acceptor& listener,
                                                        AgentOptions options = {});

using MockHalf = std::function<boost::asio::awaitable<ScenarioResult>(Listener)>;
using ClientHalf = std::function<boost::asio::awaitable<ScenarioResult>(std::shared_ptr<StartedAgent>)>;

// The common body: a mock listener, the agent started with `options`, then `mock` on the listener
// and `client` on the agent joined under the 8 s deadline of `name` (a literal).
boost::asio::awaitable<ScenarioResult> run_conversation(ScenarioPlace place, std::string_view name,
                                                        AgentOptions options, MockHalf mock, ClientHalf client);

// StartConversation and the step "<name> ready", then UserText `text` and the step
// `exchange_label`: the exchange. Not a coroutine itself: temporaries may be passed.
boost::asio::awaitable<std::expected<AgentNotice, ScenarioError>> open_and_ask(StartedAgent& agent,
                                                                            std::string_view name,
                                                                            std::string_view text,
                                                                            std::string_view exchange_label);

// EndConversation "done" and the step "<name> ended". Not a coroutine itself.
boost::asio::awaitable<ScenarioResult> end_conversation(StartedAgent& agent, std::string_view name);

// Path exactly "/v1/live" (query aside) and Authorization exactly "Bearer " + kTestIdentity.
bool check_upgrade(const voice::mock::UpgradeRequest& request);

// Whether `setup` asks the service to hold turns: silenceDurationMs the integer 30000.
bool setup_holds_turns(const nlohmann::json& setup);

// One connection accepted and upgraded through check_upgrade (a refused one gets 403).
boost::asio::awaitable<std::expected<MockSession, ScenarioError>> accept_live(boost::asio::ip::tcp::acceptor& listener);

// accept_live, the setup read ("setup frame"), checked ("setup key present", and against
// `holds_turns` when given: "holds_turns setup flag") and answered with setupComplete.
boost::asio::awaitable<std::expected<MockSession, ScenarioError>> accept_setup(boost::asio::ip::tcp::acceptor& listener,
                                                                             std::optional<bool> holds_turns);

// The next Text or Binary message as JSON; Check `label` when the agent closed or the stream
// ended first.
boost::asio::awaitable<std::expected<nlohmann::json, ScenarioError>> recv_json(MockSession& session,
                                                                             std::string_view label);
// One compact Text message.
boost::asio::awaitable<ScenarioResult> send_json(MockSession& session, const nlohmann::json& value);

// A serverContent turn: heard and spoken transcripts, 8 bytes of reply audio, turnComplete.
nlohmann::json server_turn(std::string_view heard, std::string_view spoken);

// {"voiceActivity":{"type": type}}.
nlohmann::json voice_activity(std::string_view type);

// Whether `message` carries a value at `pointer`.
bool has_value_at(const nlohmann::json& message, std::string_view pointer);

// The string at `pointer`; none when there is no value or it is not a string.
std::optional<std::string> text_at(const nlohmann::json& message, std::string_view pointer);

// {"toolCall":{"functionCalls":[{"id": id, "name": name, "args": args}]}}.
nlohmann::json tool_call(std::string_view id, std::string_view name, nlohmann::json args);

// One held turn: a first audio chunk ("ptt audio", "ptt audio chunk"), activity start, chunks
// up to the stream end ("ptt stream end", "ptt audio or stream end"), activity end, server_turn.
boost::asio::awaitable<ScenarioResult> serve_ptt_turn(MockSession& session, std::string_view heard,
                                                      std::string_view spoken);

// Drops messages until the agent closes or the stream ends, then closes this side.
boost::asio::awaitable<ScenarioResult> finish(MockSession& session);

}  // namespace zanvel::agent::selftest
