#include "core/agent/selftest/scenario_mock.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/util/scratch_folder.h"

namespace zanvel::agent::selftest {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using Json = nlohmann::json;
using tcp = asio::ip::tcp;

const std::string kBearer = "Bearer " + std::string(kTestIdentity);

// One thing the hand-made agent does after its handshake.
struct Step {
  enum class Kind { Text, Ping, Read, Close } kind = Kind::Text;
  std::string text;
};

Step text(std::string body) { return {Step::Kind::Text, std::move(body)}; }
Step ping() { return {Step::Kind::Ping, {}}; }
Step read_one() { return {Step::Kind::Read, {}}; }
Step close_frame() { return {Step::Kind::Close, {}}; }

// What the hand-made agent saw of the mock.
struct ClientSeen {
  unsigned status = 0;  // of the refused upgrade, 0 when it was accepted
  std::string body;
  std::vector<std::string> received;
};

asio::awaitable<void> run_client(std::uint16_t port, std::string path, std::optional<std::string> bearer,
                                 std::vector<Step> steps, std::shared_ptr<ClientSeen> seen) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  websocket::stream<tcp::socket> ws(co_await asio::this_coro::executor);
  auto [connect_error] =
      co_await ws.next_layer().async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), kTuple);
  if (connect_error) co_return;
  ws.set_option(websocket::stream_base::decorator([bearer](websocket::request_type& request) {
    if (bearer) request.set(http::field::authorization, *bearer);
  }));
  websocket::response_type response;
  auto [handshake_error] = co_await ws.async_handshake(response, "127.0.0.1", path, kTuple);
  if (handshake_error) {
    seen->status = response.result_int();
    seen->body = response.body();
    co_return;
  }
  boost::beast::flat_buffer buffer;
  for (const Step& step : steps) {
    if (step.kind == Step::Kind::Read) {
      auto [read_error, size] = co_await ws.async_read(buffer, kTuple);
      (void)size;
      if (read_error) co_return;
      seen->received.push_back(boost::beast::buffers_to_string(buffer.data()));
      buffer.clear();
    } else if (step.kind == Step::Kind::Ping) {
      co_await ws.async_ping({}, kTuple);
    } else if (step.kind == Step::Kind::Close) {
      co_await ws.async_close(websocket::close_code::normal, kTuple);
      co_return;
    } else {
      co_await ws.async_write(asio::buffer(step.text), kTuple);
    }
  }
}

std::string setup_with(std::optional<std::string> silence) {
  std::string config = silence ? R"({"automaticActivityDetection":{"silenceDurationMs":)" + *silence + "}}" : "{}";
  return R"({"setup":{"model":"m","realtimeInputConfig":)" + config + "}}";
}

class ScenarioMockTest : public runtime::testing::RuntimeFixture {
 protected:
  // Runs `mock` on a fresh listener against a hand-made agent; the mock's result as text.
  template <class Mock>
  std::string serve(Mock mock, std::vector<Step> steps, std::string path = "/v1/live",
                    std::optional<std::string> bearer = kBearer) {
    auto listener = std::make_shared<tcp::acceptor>(runtime_->executor(),
                                                    tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto client = runtime::spawn(*runtime_, run_client(listener->local_endpoint().port(), path, bearer,
                                                       std::move(steps), client_));
    auto outcome = runtime::testing::run_bounded(*runtime_, mock(listener), std::chrono::seconds(10));
    // The hand-made agent has seen all it will see once it ends.
    (void)runtime::testing::run_bounded(*runtime_, client.join(), std::chrono::seconds(10));
    if (!outcome) return "no outcome: " + outcome.error();
    return *outcome ? "passed" : outcome->error().to_string();
  }

  static asio::awaitable<ScenarioResult> setup_only(Listener listener, std::optional<bool> holds) {
    auto session = co_await accept_setup(*listener, holds);
    if (!session) co_return std::unexpected(session.error());
    co_return co_await finish(*session);
  }

  std::shared_ptr<ClientSeen> client_ = std::make_shared<ClientSeen>();
};

TEST(CheckUpgrade, PathAndBearer) {
  const struct {
    std::string target;
    std::optional<std::string> authorization;
    bool accepted;
  } cases[] = {
      {"/v1/live", kBearer, true},
      {"/v1/live?key=1", kBearer, true},
      {"/v1/live/", kBearer, false},
      {"/v2/live", kBearer, false},
      {"/v1/live", std::nullopt, false},
      {"/v1/live", kBearer + "x", false},
      {"/v1/live", "bearer " + std::string(kTestIdentity), false},
  };
  for (const auto& c : cases) {
    voice::mock::UpgradeRequest request{http::verb::get, c.target, 11};
    if (c.authorization) request.set(http::field::authorization, *c.authorization);
    EXPECT_EQ(check_upgrade(request), c.accepted) << c.target << " " << c.authorization.value_or("(none)");
  }
  EXPECT_EQ(kBearer.size(), 39u);
}

TEST_F(ScenarioMockTest, RefusedUpgradeGets403) {
  const struct {
    std::string path;
    std::optional<std::string> bearer;
  } cases[] = {{"/v1/other", kBearer}, {"/v1/live", std::nullopt}, {"/v1/live", kBearer + "x"}};
  for (const auto& c : cases) {
    client_ = std::make_shared<ClientSeen>();
    auto mock = [](Listener listener) -> asio::awaitable<ScenarioResult> {
      auto session = co_await accept_live(*listener);
      if (!session) co_return std::unexpected(session.error());
      co_return ScenarioResult{};
    };
    EXPECT_EQ(serve(mock, {}, c.path, c.bearer), "WebSocket error: unexpected upgrade") << c.path;
    EXPECT_EQ(client_->status, 403u);
    EXPECT_EQ(client_->body, "unexpected upgrade");
  }
}

TEST_F(ScenarioMockTest, SetupSilenceAgainstTheHoldsTurnsExpectation) {
  const struct {
    std::optional<std::string> silence;
    std::optional<bool> holds;
    std::string result;
  } cases[] = {
      {"30000", true, "passed"},
      {"30000", false, "selftest check failed: holds_turns setup flag"},
      {"30000.0", true, "selftest check failed: holds_turns setup flag"},
      {"30000.0", false, "passed"},
      {std::nullopt, false, "passed"},
      {std::nullopt, true, "selftest check failed: holds_turns setup flag"},
      {"\"30000\"", std::nullopt, "passed"},
  };
  for (const auto& c : cases) {
    client_ = std::make_shared<ClientSeen>();
    auto mock = [holds = c.holds](Listener listener) { return setup_only(std::move(listener), holds); };
    const bool answered = c.result == "passed";
    std::vector<Step> steps{text(setup_with(c.silence))};
    if (answered) steps.push_back(read_one());
    steps.push_back(close_frame());
    EXPECT_EQ(serve(mock, steps), c.result) << c.silence.value_or("absent");
    if (answered) {
      EXPECT_EQ(client_->received, std::vector<std::string>{R"({"setupComplete":{}})"});
    }
  }
}

TEST_F(ScenarioMockTest, SetupFailures) {
  auto mock = [](Listener listener) { return setup_only(std::move(listener), std::nullopt); };
  EXPECT_EQ(serve(mock, {close_frame()}), "selftest check failed: setup frame");
  EXPECT_EQ(serve(mock, {text(R"({"config":{}})"), close_frame()}), "selftest check failed: setup key present");
  EXPECT_EQ(serve(mock, {text("[]"), close_frame()}), "selftest check failed: setup key present");
  EXPECT_EQ(serve(mock, {text("{not json"), close_frame()}).rfind("invalid JSON: ", 0), 0u);
}

TEST_F(ScenarioMockTest, ReaderSkipsPingsAndFinishEndsAtTheAgentsClose) {
  auto mock = [](Listener listener) -> asio::awaitable<ScenarioResult> {
    auto session = co_await accept_setup(*listener, std::nullopt);
    if (!session) co_return std::unexpected(session.error());
    auto next = co_await recv_json(*session, "after ping");
    if (!next) co_return std::unexpected(next.error());
    if (auto seen = check(*next == Json{{"n", 1}}, "wrong message"); !seen) co_return seen;
    auto closed = co_await recv_json(*session, "after close");
    if (closed) co_return check(false, "read past the close");
    if (auto label = check(closed.error().to_string() == "selftest check failed: after close", "label"); !label) {
      co_return label;
    }
    co_return co_await finish(*session);
  };
  EXPECT_EQ(serve(mock, {text(setup_with(std::nullopt)), ping(), text(R"({"n":1})"), close_frame()}), "passed");
}

TEST_F(ScenarioMockTest, PushToTalkTurn) {
  const std::string audio = R"({"realtimeInput":{"audio":{"data":"AAAA","mimeType":"audio/pcm;rate=16000"}}})";
  const std::string end = R"({"realtimeInput":{"audioStreamEnd":true}})";
  const struct {
    std::vector<Step> turn;
    std::string result;
  } cases[] = {
      {{text(audio), text(end)}, "passed"},
      {{text(audio), text(audio), ping(), text(audio), text(end)}, "passed"},
      {{text(audio), text(R"({"realtimeInput":{"audio":{"data":"AA"},"audioStreamEnd":true}})")}, "passed"},
      {{text(R"({"realtimeInput":{"text":"hi"}})")}, "selftest check failed: ptt audio chunk"},
      {{text(audio), text(R"({"realtimeInput":{"audioStreamEnd":false}})")},
       "selftest check failed: ptt audio or stream end"},
      {{text(audio), text(R"({"realtimeInput":{"audioStreamEnd":"true"}})")},
       "selftest check failed: ptt audio or stream end"},
      {{text(audio), text(R"({"realtimeInput":{"audioStreamEnd":1}})")},
       "selftest check failed: ptt audio or stream end"},
      {{close_frame()}, "selftest check failed: ptt audio"},
      {{text(audio), close_frame()}, "selftest check failed: ptt stream end"},
  };
  for (const auto& c : cases) {
    client_ = std::make_shared<ClientSeen>();
    auto steps = c.turn;
    steps.insert(steps.begin(), text(setup_with(std::nullopt)));
    if (steps.back().kind != Step::Kind::Close) steps.push_back(close_frame());
    auto mock = [](Listener listener) -> asio::awaitable<ScenarioResult> {
      auto session = co_await accept_setup(*listener, std::nullopt);
      if (!session) co_return std::unexpected(session.error());
      co_return co_await serve_ptt_turn(*session, "heard", "spoken");
    };
    EXPECT_EQ(serve(mock, steps), c.result) << c.turn.front().text;
  }
}

TEST_F(ScenarioMockTest, MemoryPassesFailAtOnceInsteadOfAskingTheListener) {
  auto folder = util::ScratchFolder::create_temporary("zanvel-scenario-deps");
  ASSERT_TRUE(folder);
  const ScenarioPlace place{folder->path(), *runtime_};
  auto listener = bind_mock_listener(runtime_->executor());
  ASSERT_TRUE(listener);
  auto services = mock_services(place.home, **listener, runtime_->executor());
  ASSERT_TRUE(services) << services.error().to_string();
  auto deps = scenario_deps(place, *services);
  ASSERT_TRUE(deps);
  ASSERT_TRUE(deps->memory_model);
  // The listener never answers: a pass that asked it would not end within the bound.
  auto reply = runtime::testing::run_bounded(*runtime_, deps->memory_model->generate("any", Json::object()),
                                             std::chrono::seconds(1));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_FALSE(*reply);
}

TEST(ServerTurn, ScriptedTurnInKeyOrder) {
  EXPECT_EQ(voice::mock::json_text_message(server_turn("Q?", "A.")),
            R"({"serverContent":{"inputTranscription":{"text":"Q?"},"modelTurn":{"parts":[{"inlineData":)"
            R"({"data":"AAwAGAAMAAA=","mimeType":"audio/pcm;rate=24000"}}]},"outputTranscription":{"text":"A."},)"
            R"("turnComplete":true}})");
}

}  // namespace
}  // namespace zanvel::agent::selftest
