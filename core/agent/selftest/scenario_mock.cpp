#include "core/agent/selftest/scenario_mock.h"

#include <functional>
#include <string>
#include <utility>

#include "core/account/open_account.h"
#include "core/agent/actor.h"
#include "core/agent/selftest/scenario_doubles.h"
#include "core/chat/memory_repo.h"
#include "core/json/reader.h"
#include "core/voice/service_account.h"
#include "core/voice/session.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using voice::mock::MockMessage;

namespace {

constexpr std::string_view kSilencePath = "/setup/realtimeInputConfig/automaticActivityDetection/silenceDurationMs";
constexpr std::string_view kAudioPath = "/realtimeInput/audio/data";
constexpr std::string_view kStreamEndPath = "/realtimeInput/audioStreamEnd";
// Four 16-bit samples 3072, 6144, 3072, 0, little-endian, in Base64.
constexpr std::string_view kReplyAudio = "AAwAGAAMAAA=";

std::expected<std::shared_ptr<settings::SettingsStore>, ScenarioError> mock_settings(const std::filesystem::path& home,
                                                                                     const std::string& url) {
  auto settings = settings::SettingsStore::open(
      home, {{"contextURL", url}, {"contextTestIdentity", std::string(kTestIdentity)}});
  if (!settings) return std::unexpected(ScenarioError::settings(settings.error().message()));
  if (auto saved = settings::set_trimmed(**settings, "gatewayURL", url); !saved) {
    return std::unexpected(ScenarioError::settings(saved.error().message()));
  }
  return std::move(*settings);
}

ScenarioError socket_error(const voice::mock::LiveMockError& error) {
  using Kind = voice::mock::LiveMockError::Kind;
  if (error.kind == Kind::Io) return ScenarioError::io(error.cause);
  return ScenarioError::websocket(error.cause.empty() ? error.message() : error.cause);
}

bool is_true_at(const Json& message, std::string_view pointer) {
  return has_value_at(message, pointer) && message.at(Json::json_pointer(std::string(pointer))) == Json(true);
}

asio::awaitable<std::expected<AgentNotice, ScenarioError>> ask_after_ready(StartedAgent& agent, std::string ready_label,
                                                                         std::string text, std::string exchange_label) {
  (void)agent.handle.try_send(command::StartConversation{});
  if (auto ready = co_await expect_event(agent.notices, ready_label, &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent.handle.try_send(command::UserText{std::move(text)});
  co_return co_await expect_event(agent.notices, exchange_label, &is_notice<notice::Exchange>);
}

asio::awaitable<ScenarioResult> end_and_wait(StartedAgent& agent, std::string ended_label) {
  (void)agent.handle.try_send(command::EndConversation{"done"});
  auto ended = co_await expect_event(agent.notices, ended_label, &is_notice<notice::ConversationEnded>);
  if (!ended) co_return std::unexpected(ended.error());
  co_return ScenarioResult{};
}

}  // namespace

std::expected<Listener, ScenarioError> bind_mock_listener(asio::any_io_executor executor) {
  auto listener = voice::mock::bind_loopback_listener(std::move(executor));
  if (!listener) return std::unexpected(ScenarioError::io(listener.error().message()));
  return std::move(*listener);
}

std::string mock_url(const tcp::acceptor& listener) {
  boost::system::error_code ignored;
  return "http://127.0.0.1:" + std::to_string(listener.local_endpoint(ignored).port());
}

std::expected<MockServices, ScenarioError> mock_services(const std::filesystem::path& home, const tcp::acceptor& listener,
                                                         asio::any_io_executor executor) {
  boost::system::error_code error;
  const auto address = listener.local_endpoint(error);
  if (error) return std::unexpected(ScenarioError::io(error.message()));
  const std::string url = "http://" + address.address().to_string() + ":" + std::to_string(address.port());
  auto settings = mock_settings(home, url);
  if (!settings) return std::unexpected(settings.error());
  auto account = account::open_account(home, *settings, std::move(executor), account::TestMode::On);
  if (!account) return std::unexpected(ScenarioError::account(account.error().message()));
  return MockServices{std::move(*settings), std::move(*account)};
}

AgentConfig scenario_config(std::optional<runtime::Clock::duration> idle_timeout) {
  return {.tour_prompt = std::nullopt,
          .initial_text = std::nullopt,
          .idle_timeout = idle_timeout,
          .text_only = true,
          .platform_speech = false,
          .companion_app_installed = true,
          .vek_installed = true,
          .platform_kind = AgentConfig{}.platform_kind};
}

std::expected<AgentDeps, ScenarioError> scenario_deps(const ScenarioPlace& place, const MockServices& services) {
  auto live_account = voice::ServiceAccount::create(services.account);
  if (!live_account) {
    return std::unexpected(ScenarioError::account(account::AccountError::http_client_config(live_account.error().message).message()));
  }
  auto memory = chat::open_repo_memory(place.home);
  if (!memory) return std::unexpected(ScenarioError::io("the memory store did not open in " + place.home.string()));
  auto factory = std::make_shared<voice::LiveSessionFactory>(*live_account, nullptr, place.runtime.executor());
  auto deps = ports::default_deps(services.settings, std::move(memory), factory_sessions(std::move(factory)));
  deps.memory_model = std::make_shared<UnreadyMemoryModel>();
  return deps;
}

StartedAgent spawn_scenario_agent(const ScenarioPlace& place, AgentConfig config, AgentDeps deps) {
  AgentHandle handle = handle::spawn(place.runtime, std::move(config), std::move(deps));
  NoticeReceiver notices = handle.subscribe();
  return StartedAgent{std::move(handle), std::move(notices)};
}

std::expected<StartedAgent, ScenarioError> start_agent(const ScenarioPlace& place, const tcp::acceptor& listener,
                                                        AgentOptions options) {
  auto services = mock_services(place.home, listener, place.runtime.executor());
  if (!services) return std::unexpected(services.error());
  auto deps = scenario_deps(place, *services);
  if (!deps) return std::unexpected(deps.error());
  if (options.live) deps->live = std::move(options.live);
  if (options.transcriber) deps->transcriber = std::move(options.transcriber);
  if (options.screen) deps->screen = std::move(options.screen);
  return spawn_scenario_agent(place, scenario_config(options.idle_timeout), std::move(*deps));
}

asio::awaitable<ScenarioResult> run_conversation(ScenarioPlace place, std::string_view name, AgentOptions options,
                                                 MockHalf mock, ClientHalf client) {
  auto listener = bind_mock_listener(place.runtime.executor());
  if (!listener) co_return std::unexpected(listener.error());
  auto started = start_agent(place, **listener, std::move(options));
  if (!started) co_return std::unexpected(started.error());
  auto agent = std::make_shared<StartedAgent>(std::move(*started));
  auto mock_half = mock(*listener);
  auto client_half = client(std::move(agent));
  co_return co_await run_halves(name, std::move(mock_half), std::move(client_half));
}

asio::awaitable<std::expected<AgentNotice, ScenarioError>> open_and_ask(StartedAgent& agent, std::string_view name,
                                                                      std::string_view text,
                                                                      std::string_view exchange_label) {
  return ask_after_ready(agent, std::string(name) + " ready", std::string(text), std::string(exchange_label));
}

asio::awaitable<ScenarioResult> end_conversation(StartedAgent& agent, std::string_view name) {
  return end_and_wait(agent, std::string(name) + " ended");
}

bool check_upgrade(const voice::mock::UpgradeRequest& request) {
  std::string_view target = request.target();
  target = target.substr(0, target.find('?'));
  const auto authorization = request.find(boost::beast::http::field::authorization);
  return target == "/v1/live" && authorization != request.end() &&
         authorization->value() == "Bearer " + std::string(kTestIdentity);
}

bool setup_holds_turns(const Json& setup) {
  if (!has_value_at(setup, kSilencePath)) return false;
  const Json& value = setup.at(Json::json_pointer(std::string(kSilencePath)));
  return (value.is_number_integer() || value.is_number_unsigned()) && value == 30000;
}

asio::awaitable<std::expected<MockSession, ScenarioError>> accept_live(tcp::acceptor& listener) {
  const std::function<bool(const voice::mock::UpgradeRequest&)> upgrade_check = &check_upgrade;
  auto stream = co_await voice::mock::serve_handshake(listener, upgrade_check);
  if (!stream) co_return std::unexpected(socket_error(stream.error()));
  co_return std::move(*stream);
}

asio::awaitable<std::expected<MockSession, ScenarioError>> accept_setup(tcp::acceptor& listener,
                                                                         std::optional<bool> holds_turns) {
  auto session = co_await accept_live(listener);
  if (!session) co_return std::unexpected(session.error());
  auto setup = co_await recv_json(*session, "setup frame");
  if (!setup) co_return std::unexpected(setup.error());
  if (!setup->is_object() || !setup->contains("setup")) co_return std::unexpected(ScenarioError::check("setup key present"));
  if (holds_turns && setup_holds_turns(*setup) != *holds_turns) {
    co_return std::unexpected(ScenarioError::check("holds_turns setup flag"));
  }
  const Json complete = {{"setupComplete", Json::object()}};
  if (auto sent = co_await send_json(*session, complete); !sent) co_return std::unexpected(sent.error());
  co_return std::move(*session);
}

asio::awaitable<std::expected<Json, ScenarioError>> recv_json(MockSession& session, std::string_view label) {
  const std::string step(label);
  const MockMessage message = co_await voice::mock::read_message(*session);
  if (message.kind == MockMessage::Kind::Close || message.stream_ended()) {
    co_return std::unexpected(ScenarioError::check(step));
  }
  if (message.kind == MockMessage::Kind::End) co_return std::unexpected(ScenarioError::websocket(message.error.message()));
  auto parsed = json::parse_sorted(message.payload);
  if (!parsed) co_return std::unexpected(ScenarioError::json(parsed.error().to_string()));
  co_return std::move(*parsed);
}

asio::awaitable<ScenarioResult> send_json(MockSession& session, const Json& value) {
  const std::string text = voice::mock::json_text_message(value);
  auto sent = co_await voice::mock::send_message(*session, text);
  if (!sent) co_return std::unexpected(socket_error(sent.error()));
  co_return ScenarioResult{};
}

Json server_turn(std::string_view heard, std::string_view spoken) {
  const Json audio = {{"inlineData", {{"mimeType", "audio/pcm;rate=24000"}, {"data", kReplyAudio}}}};
  return {{"serverContent",
           {{"inputTranscription", {{"text", heard}}},
            {"modelTurn", {{"parts", Json::array({audio})}}},
            {"outputTranscription", {{"text", spoken}}},
            {"turnComplete", true}}}};
}

Json voice_activity(std::string_view type) { return {{"voiceActivity", {{"type", type}}}}; }

bool has_value_at(const Json& message, std::string_view pointer) {
  try {
    return message.contains(Json::json_pointer(std::string(pointer)));
  } catch (const Json::exception&) {
    return false;
  }
}

std::optional<std::string> text_at(const Json& message, std::string_view pointer) {
  if (!has_value_at(message, pointer)) return std::nullopt;
  const Json& value = message.at(Json::json_pointer(std::string(pointer)));
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

Json tool_call(std::string_view id, std::string_view name, Json args) {
  const Json call = {{"id", id}, {"name", name}, {"args", std::move(args)}};
  return {{"toolCall", {{"functionCalls", Json::array({call})}}}};
}

asio::awaitable<ScenarioResult> serve_ptt_turn(MockSession& session, std::string_view heard, std::string_view spoken) {
  const Json turn = server_turn(heard, spoken);
  const Json speech_start = voice_activity("ACTIVITY_START");
  const Json speech_end = voice_activity("ACTIVITY_END");
  auto first = co_await recv_json(session, "ptt audio");
  if (!first) co_return std::unexpected(first.error());
  if (!has_value_at(*first, kAudioPath)) co_return std::unexpected(ScenarioError::check("ptt audio chunk"));
  if (auto sent = co_await send_json(session, speech_start); !sent) co_return sent;
  while (true) {
    auto next = co_await recv_json(session, "ptt stream end");
    if (!next) co_return std::unexpected(next.error());
    if (is_true_at(*next, kStreamEndPath)) break;
    if (!has_value_at(*next, kAudioPath)) co_return std::unexpected(ScenarioError::check("ptt audio or stream end"));
  }
  if (auto sent = co_await send_json(session, speech_end); !sent) co_return sent;
  co_return co_await send_json(session, turn);
}

asio::awaitable<ScenarioResult> finish(MockSession& session) {
  while (session->ws.is_open()) {
    const MockMessage message = co_await voice::mock::read_message(*session);
    if (message.kind == MockMessage::Kind::Close || message.stream_ended()) break;
    if (message.kind == MockMessage::Kind::End) co_return std::unexpected(ScenarioError::websocket(message.error.message()));
  }
  boost::system::error_code ignored;
  session->ws.next_layer().close(ignored);
  co_return ScenarioResult{};
}

void send(const StartedAgent& agent, AgentCommand command) { (void)agent.handle.try_send(std::move(command)); }

bool fresh_session(const AgentNotice& notice) {
  const auto* ready = std::get_if<notice::SessionReady>(&notice);
  return ready && !ready->resumable;
}

}  // namespace zanvel::agent::selftest
