#include "core/provider/stream_reader.h"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/provider/provider_test_loop.h"

namespace zanvel::provider::http {
namespace {

namespace asio = boost::asio;
using provider::testing::TestLoop;

// Serves one streamed body cut into the given pieces, with the given status.
struct PieceServer {
  std::vector<std::string> pieces{};
  unsigned status = 200;
  std::unique_ptr<net::HttpServer> server{};

  void start(TestLoop& loop) {
    auto started = net::HttpServer::start(loop.executor(), [this](const net::Request&, net::ResponseWriter& writer)
                                                               -> asio::awaitable<void> {
      co_await writer.start_stream(status, net::event_stream_headers());
      for (const std::string& piece : pieces) co_await writer.write_chunk(piece);
      co_await writer.finish();
    });
    server = std::move(started.value());
  }
};

// Every line of `reader` up to the end of its body, or its failure.
asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> drain_lines(LineReader& reader) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = co_await reader.next_line();
    if (!line) co_return std::unexpected(line.error());
    if (!*line) co_return lines;
    lines.push_back(std::move(**line));
  }
}

asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> read_lines(::zanvel::http::Client& client,
                                                                                   std::string url) {
  ::zanvel::http::Request request;
  request.url = std::move(url);
  auto response = co_await client.stream(std::move(request));
  if (!response) co_return std::unexpected(failed(response.error().message));
  auto checked = co_await check_status(std::move(*response), "OpenAI");
  if (!checked) co_return std::unexpected(checked.error());
  LineReader reader(std::move(*checked), "OpenAI");
  co_return co_await drain_lines(reader);
}

TEST(LineReader, EverySplitPointGivesTheSameLines) {
  const std::string body = "data: {\"a\":1}\r\n\r\r\nx\xc3\xa9y\n\n\xff!\nlast\r";
  const std::vector<std::string> expected = {"data: {\"a\":1}", "\r", "x\xc3\xa9y", "", "\xef\xbf\xbd!", "last"};
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  PieceServer server;
  server.start(loop);
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    server.pieces = {body.substr(0, cut), body.substr(cut)};
    auto lines = loop.run(read_lines(client, server.server->base_url() + "/"));
    ASSERT_TRUE(lines) << lines.error().message();
    EXPECT_EQ(*lines, expected) << "cut at " << cut;
  }
  server.pieces = {};
  for (char c : body) server.pieces.push_back(std::string(1, c));
  EXPECT_EQ(loop.run(read_lines(client, server.server->base_url() + "/")).value(), expected);
}

TEST(LineReader, BodyEndingAfterLineFeedGivesNoExtraLine) {
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  PieceServer server{{"a\n", "b\n"}};
  server.start(loop);
  EXPECT_EQ(loop.run(read_lines(client, server.server->base_url() + "/")).value(), (std::vector<std::string>{"a", "b"}));
}

TEST(LineReader, OverlongLineEndsTheStream) {
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  PieceServer server;
  std::string block(1024 * 1024, 'x');
  for (int i = 0; i < 5; ++i) server.pieces.push_back(block);
  server.start(loop);
  auto lines = loop.run(read_lines(client, server.server->base_url() + "/"));
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().message(), "OpenAI stream failed: line longer than 4 MiB");
}

TEST(LineReader, OverlongLineEndingInTheReadThatBringsItEndsTheStream) {
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  PieceServer server;
  std::string block(1024 * 1024, 'x');
  for (int i = 0; i < 3; ++i) server.pieces.push_back(block);
  server.pieces.push_back(std::string(1024 * 1024 - 10, 'x'));
  server.pieces.push_back(std::string(100, 'x') + "\nnext\n");
  server.start(loop);
  auto lines = loop.run(read_lines(client, server.server->base_url() + "/"));
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().message(), "OpenAI stream failed: line longer than 4 MiB");
}

// Reads the lines only once the whole body waits in the stream buffer, so they come from one
// joined backlog rather than piece by piece. (g++ 12 wrongly reports Asio's coroutine frame
// allocator as mismatched here; the allocation and the release are Asio's own matching pair.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> read_lines_from_backlog(
    ::zanvel::http::Client& client, std::string url, std::size_t body_bytes) {
  ::zanvel::http::Request request;
  request.url = std::move(url);
  auto response = co_await client.stream(std::move(request));
  if (!response) co_return std::unexpected(failed(response.error().message));
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (int polls = 0; response->buffered_bytes() < body_bytes && polls < 2000; ++polls) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
  if (response->buffered_bytes() != body_bytes) co_return std::unexpected(failed("the body never arrived whole"));
  LineReader reader(std::move(*response), "OpenAI");
  co_return co_await drain_lines(reader);
}
#pragma GCC diagnostic pop

TEST(LineReader, LinesCutAcrossPiecesComeWholeAndInOrderFromABacklog) {
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    expected.push_back("data: {\"n\":" + std::to_string(i) + "}");
    body += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  PieceServer server;
  for (std::size_t at = 0; at < body.size(); at += 7) server.pieces.push_back(body.substr(at, 7));
  server.start(loop);
  auto lines = loop.run(read_lines_from_backlog(client, server.server->base_url() + "/", body.size()));
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, expected);
}

TEST(CheckStatus, RefusedStreams) {
  struct Case {
    unsigned status;
    std::string body;
    std::string message;
  } cases[] = {
      {201, R"({"error":{"message":"x"}})", "OpenAI request failed (201)"},
      {401, R"({"error":{"message":"bad key"}})", "bad key"},
      {500, "<html>oops</html>", "OpenAI request failed (500)"},
      {429, R"({"error":"slow down"})", "slow down"},
  };
  TestLoop loop;
  ::zanvel::http::Client client(loop.executor());
  for (const Case& c : cases) {
    PieceServer server{{c.body}, c.status};
    server.start(loop);
    auto lines = loop.run(read_lines(client, server.server->base_url() + "/"));
    ASSERT_FALSE(lines) << c.status;
    EXPECT_EQ(lines.error().message(), c.message);
    EXPECT_EQ(lines.error().status(), c.status);
  }
}

}  // namespace
}  // namespace zanvel::provider::http
