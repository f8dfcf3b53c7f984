#include "core/voice/mock/live_mock.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "core/json/writer.h"
#include "core/runtime/testing.h"
#include "core/voice/wire.h"

namespace zanvel::voice::mock {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using tcp = asio::ip::tcp;

// One frame a hand-made client sends, or its closing handshake.
struct Frame {
  std::string text;
  bool binary = false;
  std::uint16_t close_code = 0;  // not 0: a Close frame with this code instead of a message
};

std::vector<Frame> correct_client() {
  LiveSessionConfig config{"fixture instruction", selftest_tool_declarations(), "Aoede", "en", true};
  std::vector<Frame> frames{{::zanvel::json::write_compact(wire::build_setup(config, true, std::nullopt))}};
  wire::EncoderFlags flags;
  const json response = {{"id", "call-1"}, {"name", "look_at_screen"}, {"response", {{"status", "ok"}}}};
  const LiveCommand commands[] = {command::Text{"Hello"}, command::Audio{std::string("\x01\x00\xff\xff", 4)},
                                  command::ContextText{"remember"}, command::AudioStreamEnd{},
                                  command::ToolResponse{std::string("\x01\x02", 2), {response}}};
  flags.activity_in_progress = true;
  for (const auto& command : commands) {
    for (const auto& document : wire::encode(command, flags)) {
      frames.push_back({::zanvel::json::write_compact(document)});
    }
  }
  frames.push_back({"", false, 1000});
  return frames;
}

asio::awaitable<void> run_client(std::uint16_t port, std::string bearer, std::vector<Frame> frames) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  websocket::stream<tcp::socket> ws(co_await asio::this_coro::executor);
  auto [connect_error] =
      co_await ws.next_layer().async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), kTuple);
  if (connect_error) co_return;
  ws.set_option(websocket::stream_base::decorator(
      [bearer](websocket::request_type& request) { request.set(boost::beast::http::field::authorization, bearer); }));
  auto [handshake_error] = co_await ws.async_handshake("127.0.0.1", "/v1/live", kTuple);
  if (handshake_error) co_return;
  for (const Frame& frame : frames) {
    if (frame.close_code != 0) {
      co_await ws.async_close(websocket::close_reason(frame.close_code), kTuple);
      co_return;
    }
    ws.binary(frame.binary);
    auto [write_error, size] = co_await ws.async_write(asio::buffer(frame.text), kTuple);
    (void)size;
    if (write_error) co_return;
  }
}

class LiveMockTest : public runtime::testing::RuntimeFixture {
 protected:
  std::string run(std::vector<Frame> frames, std::string bearer = "Bearer " + std::string(LIVE_TEST_IDENTITY)) {
    tcp::acceptor listener(runtime_->executor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    asio::co_spawn(runtime_->executor(), run_client(listener.local_endpoint().port(), bearer, std::move(frames)),
                   asio::detached);
    auto outcome = runtime::testing::run_bounded(*runtime_, serve_live_mock(listener), std::chrono::seconds(10));
    EXPECT_TRUE(outcome) << outcome.error();
    return !outcome ? "no outcome" : (*outcome ? "passed" : outcome->error().message());
  }
};

TEST_F(LiveMockTest, ACorrectClientPassesTheWholeScript) { EXPECT_EQ(run(correct_client()), "passed"); }

TEST_F(LiveMockTest, EachDeviationNamesItsStep) {
  auto replace = [](std::size_t index, Frame frame) {
    auto frames = correct_client();
    frames[index] = std::move(frame);
    return frames;
  };
  auto swapped = correct_client();
  std::swap(swapped[3], swapped[4]);
  auto float_setup = correct_client();
  const auto at = float_setup[0].text.find("30000");
  float_setup[0].text.replace(at, 5, "30000.0");
  auto screenshot = correct_client();
  const auto note = screenshot[6].text.find("[screenshot]");
  screenshot[6].text.replace(note, 12, "[picture]");
  auto extra = correct_client();
  extra[6].text.insert(1, R"("extra":1,)");

  const std::pair<std::vector<Frame>, std::string> cases[] = {
      {float_setup, "unexpected Live message or event: Swift setup fixture"},
      {replace(0, {correct_client()[0].text, true}), "unexpected Live message or event: Swift setup fixture"},
      {replace(0, {"not json"}), "mock saw a non-JSON message"},
      {swapped, "unexpected Live message or event: context before activity"},
      {screenshot, "unexpected Live message or event: screenshot user turn"},
      {extra, "passed"},
      {replace(7, {"", false, 1001}), "unexpected Live message or event: normal close"},
  };
  for (const auto& [frames, expected] : cases) {
    EXPECT_EQ(run(frames), expected);
  }
}

TEST_F(LiveMockTest, AnotherBearerIsRefusedAtTheUpgrade) {
  EXPECT_EQ(run(correct_client(), "Bearer test:someone-else"), "mock WebSocket error");
  EXPECT_EQ(run(correct_client(), ""), "mock WebSocket error");
}

}  // namespace
}  // namespace zanvel::voice::mock
