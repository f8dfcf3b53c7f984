#include "core/provider/stream_reader.h"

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

asio::awaitable<std::expected<std::vector<std::string>, ProviderError>> read_lines(::zanvel::http::Client& client,
                                                                                   std::string url) {
  ::zanvel::http::Request request;
  request.url = std::move(url);
  auto response = co_await client.stream(std::move(request));
  if (!response) co_return std::unexpected(failed(response.error().message));
  auto checked = co_await check_status(std::move(*response), "OpenAI");
  if (!checked) co_return std::unexpected(checked.error());
  LineReader reader(std::move(*checked), "OpenAI");
  std::vector<std::string> lines;
  for (;;) {
    auto line = co_await reader.next_line();
    if (!line) co_return std::unexpected(line.error());
    if (!*line) co_return lines;
    lines.push_back(std::move(**line));
  }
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
