#include "core/net/http_server.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/net/replies.h"
#include "core/net/test_loop.h"
#include "core/net/test_socket.h"
#include "testing/case_printer.h"

namespace zanvel::net {
namespace {

using zanvel::test_cases::PrintTo;

using namespace std::chrono_literals;

namespace asio = boost::asio;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::Signal;
using testing::TestLoop;
using testing::TestSocket;

constexpr auto kRead = std::chrono::milliseconds(testing::kWaitLimit);

std::optional<NetErrorKind> failure(const std::expected<void, NetError>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

// Echoes what the server parsed, one "key=value" line each.
asio::awaitable<void> echo(const Request& request, ResponseWriter& writer) {
  std::string text = "method=" + request.method + "\npath=" + request.path + "\nquery=" + request.query +
                     "\nname=" + request.query_value("name").value_or("-") +
                     "\nx-test=" + request.headers.get("X-TEST").value_or("-") + "\nbody=" + request.body;
  co_await writer.send(text_response(200, std::move(text)));
}

class HttpServerTest : public ::testing::Test {
 protected:
  std::unique_ptr<HttpServer> start(Handler handler, ServerOptions options = {}) {
    auto server = HttpServer::start(loop_.executor(), std::move(handler), std::move(options));
    EXPECT_TRUE(server.has_value()) << (server ? "" : server.error().message);
    return server ? std::move(*server) : nullptr;
  }
  void TearDown() override { loop_.halt(); }

  TestLoop loop_;
};

TEST_F(HttpServerTest, ParsesTheRequestAndAnswersIt) {
  auto server = start(echo);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->base_url(), "http://127.0.0.1:" + std::to_string(server->port()));

  TestSocket client(server->port());
  ASSERT_TRUE(client.connected());
  client.send("POST /echo/a%20b?name=J+D%21&x=1 HTTP/1.1\r\nHost: h\r\nX-Test: yes\r\nContent-Length: 5\r\n\r\nhello");
  const auto response = client.read_response(kRead);
  ASSERT_TRUE(response);
  EXPECT_THAT(*response, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(*response, HasSubstr("Content-Type: text/plain; charset=utf-8\r\n"));
  EXPECT_THAT(*response, HasSubstr("method=POST\npath=/echo/a%20b\nquery=name=J+D%21&x=1\nname=J D!\n"
                                   "x-test=yes\nbody=hello"));
}

TEST_F(HttpServerTest, KeepsTheConnectionForSeveralRequests) {
  auto server = start(echo);
  ASSERT_TRUE(server);
  TestSocket client(server->port());
  client.send("GET /one HTTP/1.1\r\nHost: h\r\n\r\n");
  const auto first = client.read_response(kRead);
  client.send("HEAD /two HTTP/1.1\r\nHost: h\r\n\r\n");
  const auto head = client.read_head(kRead);
  // Pipelined: both are sent before either answer is read.
  client.send("GET /three HTTP/1.1\r\nHost: h\r\n\r\nGET /four HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const auto third = client.read_response(kRead);
  const auto fourth = client.read_response(kRead);

  ASSERT_TRUE(first && head && third && fourth);
  EXPECT_THAT(*first, HasSubstr("path=/one"));
  EXPECT_THAT(*head, HasSubstr("Content-Length: "));
  EXPECT_THAT(*head, Not(HasSubstr("path=")));
  EXPECT_THAT(*third, HasSubstr("path=/three"));
  EXPECT_THAT(*fourth, HasSubstr("Connection: close\r\n"));
  EXPECT_THAT(*fourth, HasSubstr("path=/four"));
  bool closed = false;
  EXPECT_EQ(client.read_until_closed(kRead, &closed), "");
  EXPECT_TRUE(closed);
}

TEST_F(HttpServerTest, ServesConnectionsAtTheSameTime) {
  // The first request is only answered once the second one has arrived on another connection.
  auto second_arrived = std::make_shared<Signal>();
  auto server = start([second_arrived](const Request& request, ResponseWriter& writer) -> asio::awaitable<void> {
    if (request.path == "/first") {
      const bool seen = co_await second_arrived->wait_async();
      co_await writer.send(text_response(200, seen ? "first after second" : "alone"));
    } else {
      second_arrived->set();
      co_await writer.send(text_response(200, "second"));
    }
  });
  ASSERT_TRUE(server);
  TestSocket first(server->port());
  TestSocket second(server->port());
  first.send("GET /first HTTP/1.1\r\nHost: h\r\n\r\n");
  second.send("GET /second HTTP/1.1\r\nHost: h\r\n\r\n");
  const auto second_reply = second.read_response(kRead);
  const auto first_reply = first.read_response(kRead);
  ASSERT_TRUE(first_reply && second_reply);
  EXPECT_THAT(*second_reply, HasSubstr("\r\n\r\nsecond"));
  EXPECT_THAT(*first_reply, HasSubstr("first after second"));
}

struct RefusedCase {
  const char* name;
  std::string request;
  const char* status_line;
};

class RefusedRequestTest : public HttpServerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, AnswersWithAnErrorAndCloses) {
  auto handled = std::make_shared<std::atomic<int>>(0);
  ServerOptions options;
  options.max_header_bytes = 1024;
  options.max_body_bytes = 100;
  auto server = start(
      [handled](const Request&, ResponseWriter& writer) -> asio::awaitable<void> {
        ++*handled;
        co_await writer.send(text_response(200, "handled"));
      },
      options);
  ASSERT_TRUE(server);
  TestSocket client(server->port());
  client.send(GetParam().request);
  bool closed = false;
  const std::string received = client.read_until_closed(kRead, &closed);
  EXPECT_THAT(received, StartsWith(GetParam().status_line));
  EXPECT_THAT(received, HasSubstr("Connection: close\r\n"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(handled->load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ServerLimits, RefusedRequestTest,
    ::testing::Values(
        RefusedCase{"HeaderTooLarge", "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n",
                    "HTTP/1.1 431 "},
        RefusedCase{"DeclaredBodyTooLarge", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'b'),
                    "HTTP/1.1 413 "},
        RefusedCase{"ChunkedBodyTooLarge",
                    "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n80\r\n" + std::string(128, 'c') +
                        "\r\n0\r\n\r\n",
                    "HTTP/1.1 413 "},
        RefusedCase{"NotHttp", "GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
        RefusedCase{"BadVersion", "GET / HTTP/9\r\nHost: h\r\n\r\n", "HTTP/1.1 400 "},
        RefusedCase{"BadTarget", "GET /a%zz HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpServerTest, ClosesAConnectionThatStopsSending) {
  ServerOptions options;
  options.read_timeout = 200ms;
  auto server = start(echo, options);
  ASSERT_TRUE(server);
  TestSocket half_sent(server->port());
  half_sent.send("GET / HTTP/1.1\r\nHost:");
  TestSocket idle(server->port());
  idle.send("GET /kept HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(idle.read_response(kRead));

  bool closed = false;
  EXPECT_EQ(half_sent.read_until_closed(kRead, &closed), "");
  EXPECT_TRUE(closed);
  closed = false;
  EXPECT_EQ(idle.read_until_closed(kRead, &closed), "");  // idle after its request
  EXPECT_TRUE(closed);
}

TEST_F(HttpServerTest, AnswersContinueBeforeTheBody) {
  auto server = start(echo);
  ASSERT_TRUE(server);
  TestSocket client(server->port());
  client.send("PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  const auto go_on = client.read_head(kRead);
  ASSERT_TRUE(go_on);
  EXPECT_THAT(*go_on, StartsWith("HTTP/1.1 100 Continue\r\n"));
  client.send("data");
  const auto response = client.read_response(kRead);
  ASSERT_TRUE(response);
  EXPECT_THAT(*response, HasSubstr("method=PUT\npath=/up\n"));
  EXPECT_THAT(*response, HasSubstr("body=data"));
}

struct FaultyHandlerCase {
  const char* name;
  Handler handler;
};

class FaultyHandlerTest : public HttpServerTest, public ::testing::WithParamInterface<FaultyHandlerCase> {};

TEST_P(FaultyHandlerTest, GivesA500AndKeepsServing) {
  auto server = start(GetParam().handler);
  ASSERT_TRUE(server);
  TestSocket client(server->port());
  for (int round = 0; round < 2; ++round) {
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    const auto response = client.read_response(kRead);
    ASSERT_TRUE(response) << "round " << round;
    EXPECT_THAT(*response, StartsWith("HTTP/1.1 500 Internal Server Error\r\n"));
  }
}

// Built outside the coroutines: g++ 12 cannot place string literals of a braced initializer in a
// coroutine frame.
Response injecting_reply() { return Response{200, {{"X-Bad", "a\r\nX-Injected: 1"}}, "x"}; }
Response interim_reply() { return Response{101, {}, ""}; }

asio::awaitable<void> return_silently(const Request&, ResponseWriter&) { co_return; }

asio::awaitable<void> throw_error(const Request&, ResponseWriter&) {
  throw std::runtime_error("handler failed");
  co_return;
}

asio::awaitable<void> send_forbidden_header(const Request&, ResponseWriter& writer) {
  EXPECT_EQ(failure(co_await writer.send(injecting_reply())), NetErrorKind::Misuse);
}

asio::awaitable<void> send_interim_status(const Request&, ResponseWriter& writer) {
  EXPECT_EQ(failure(co_await writer.send(interim_reply())), NetErrorKind::Misuse);
}

INSTANTIATE_TEST_SUITE_P(ServerHandlers, FaultyHandlerTest,
                         ::testing::Values(FaultyHandlerCase{"ReturnsSilently", return_silently},
                                           FaultyHandlerCase{"Throws", throw_error},
                                           FaultyHandlerCase{"SendsAForbiddenHeader", send_forbidden_header},
                                           FaultyHandlerCase{"SendsAnInterimStatus", send_interim_status}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpServerTest, RefusesWritesOutOfOrder) {
  auto results = std::make_shared<std::vector<std::optional<NetErrorKind>>>();
  auto handler_done = std::make_shared<Signal>();
  auto server = start([results, handler_done](const Request&, ResponseWriter& writer) -> asio::awaitable<void> {
    results->push_back(failure(co_await writer.write_chunk("early")));
    results->push_back(failure(co_await writer.finish()));
    results->push_back(failure(co_await writer.send(text_response(200, "once"))));
    results->push_back(failure(co_await writer.send(text_response(200, "twice"))));
    results->push_back(failure(co_await writer.start_stream(200)));
    handler_done->set();
  });
  ASSERT_TRUE(server);
  TestSocket client(server->port());
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  const auto response = client.read_response(kRead);
  ASSERT_TRUE(response);
  EXPECT_THAT(*response, HasSubstr("\r\n\r\nonce"));
  ASSERT_TRUE(handler_done->wait());
  const auto misuse = std::optional(NetErrorKind::Misuse);
  EXPECT_EQ(*results, (std::vector<std::optional<NetErrorKind>>{misuse, misuse, std::nullopt, misuse, misuse}));
}

TEST_F(HttpServerTest, StopClosesConnectionsAndTheListener) {
  auto server = start(echo);
  ASSERT_TRUE(server);
  const std::uint16_t port = server->port();
  TestSocket kept(port);
  kept.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(kept.read_response(kRead));

  server->stop();
  bool closed = false;
  kept.read_until_closed(kRead, &closed);
  EXPECT_TRUE(closed);
  server.reset();
  // The port is free again: a new server can take it.
  ServerOptions same_port;
  same_port.port = port;
  EXPECT_TRUE(start(echo, same_port));
}

TEST_F(HttpServerTest, RefusesAddressesItCannotServe) {
  auto busy = start(echo);
  ASSERT_TRUE(busy);
  ServerOptions taken;
  taken.port = busy->port();
  const auto clash = HttpServer::start(loop_.executor(), echo, taken);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().kind, NetErrorKind::Bind);

  for (const char* host : {"0.0.0.0", "192.0.2.1", "example.com"}) {
    ServerOptions outside;
    outside.host = host;
    const auto refused = HttpServer::start(loop_.executor(), echo, outside);
    ASSERT_FALSE(refused) << host;
    EXPECT_EQ(refused.error().kind, NetErrorKind::Address) << host;
  }
}

TEST(SseEventTest, WritesOneDataLinePerLine) {
  EXPECT_EQ(sse_event("x"), "data: x\n\n");
  EXPECT_EQ(sse_event(""), "data: \n\n");
  EXPECT_EQ(sse_event("a\nb\r\nc\rd", "delta"), "event: delta\ndata: a\ndata: b\ndata: c\ndata: d\n\n");
}

}  // namespace
}  // namespace zanvel::net
