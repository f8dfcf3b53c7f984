#include "core/cloud_coding/http.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "core/cloud_coding/endpoint_test_support.h"
#include "core/cloud_coding/key.h"
#include "core/cloud_coding/service.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_coding::http {
namespace {

using testing::Client;
using testing::post;

constexpr std::string_view kPrompt = R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})";
constexpr std::string_view kNeon = "/v1beta/models/gemini-4-neon:generateContent";

std::string json_reply(unsigned status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + std::string(body);
}

std::string error_reply(unsigned status, std::string_view reason, std::string_view message) {
  const std::string status_word = status == 429 ? "RESOURCE_EXHAUSTED" : "FAILED_PRECONDITION";
  return json_reply(status, reason,
                    R"({"error":{"code":)" + std::to_string(status) + R"(,"message":")" + std::string(message) +
                        R"(","status":")" + status_word + R"("}})");
}

class CodingEndpointTest : public runtime::testing::RuntimeFixture {
 protected:
  void start(EndpointLimits limits = {}) {
    account_ = std::make_shared<testing::AccountDouble>(runtime_->executor());
    ServicePorts ports{[] { return false; }, [](std::string_view) {}};
    auto started = start_endpoint(profile_.path(), 0, account_, runtime_->executor(), ports, limits);
    ASSERT_TRUE(started) << started.error().message();
    endpoint_ = std::move(*started);
    key_ = key::load_or_create(profile_.path()).value();
  }
  void TearDown() override {
    endpoint_.fire();
    RuntimeFixture::TearDown();
  }

  std::string exchange(const std::string& request) {
    Client client(endpoint_.port);
    client.send(request);
    return client.read_all();
  }
  std::string key_header() const { return "x-goog-api-key: " + key_; }

  util::testing::ScratchDir profile_;
  std::shared_ptr<testing::AccountDouble> account_;
  EndpointHandle endpoint_;
  std::string key_;
};


TEST_F(CodingEndpointTest, RouteKeyModelAndBodyAreCheckedInThatOrderAndRefusalsAreNeverForwarded) {
  start();
  const std::string wrong = "x-goog-api-key: " + std::string(64, '0');
  const std::string other = "/v1beta/models/gemini-3.8-flash:generateContent";
  struct Case {
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {post("/v1/models/gemini-4-neon:generateContent", kPrompt, {wrong}), error_reply(404, "Not Found", "Not found")},
      {"GET " + std::string(kNeon) + " HTTP/1.1\r\n" + key_header() + "\r\n\r\n", error_reply(404, "Not Found", "Not found")},
      {post("/v1beta/models/gemini-4-neon:countTokens", kPrompt, {key_header()}), error_reply(404, "Not Found", "Not found")},
      {post(kNeon, kPrompt, {wrong}), error_reply(401, "Unauthorized", "Wrong or missing key")},
      {post(kNeon, kPrompt), error_reply(401, "Unauthorized", "Wrong or missing key")},
      {post(std::string(kNeon) + "?key=" + key_, kPrompt, {wrong}), error_reply(401, "Unauthorized", "Wrong or missing key")},
      {post(std::string(kNeon) + "?key=" + key_.substr(1), kPrompt), error_reply(401, "Unauthorized", "Wrong or missing key")},
      {post(other, kPrompt, {wrong}), error_reply(401, "Unauthorized", "Wrong or missing key")},
      {post(other, kPrompt, {key_header()}),
       error_reply(404, "Not Found", "gemini-3.8-flash is not on Zanvel Cloud for coding")},
      {post("/v1beta/models/gemini-4-neon-001:generateContent", kPrompt, {key_header()}),
       error_reply(404, "Not Found", "gemini-4-neon-001 is not on Zanvel Cloud for coding")},
      {post(kNeon, "", {key_header()}), error_reply(400, "Bad Request", "Expected a JSON body")},
      {post(kNeon, "[1]", {key_header()}), error_reply(400, "Bad Request", "Expected a JSON body")},
      {"POST " + std::string(kNeon) + " HTTP/1.1\r\n" + key_header() + "\r\nContent-Length: 3\r\n\r\n" + std::string(kPrompt),
       error_reply(400, "Bad Request", "Expected a JSON body")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(c.request), c.reply) << c.request;
  }
  EXPECT_TRUE(account_->forwarded().empty());
}

TEST_F(CodingEndpointTest, TheKeyIsReadFromAnyCaseOfTheHeaderOrElseTheQuery) {
  start();
  account_->once = std::string("{\"ok\":1}");
  EXPECT_EQ(exchange(post(kNeon, kPrompt, {"X-Goog-Api-Key:   " + key_ + "  "})), json_reply(200, "OK", "{\"ok\":1}"));
  EXPECT_EQ(exchange(post(std::string(kNeon) + "?alt=x&key=" + key_, kPrompt)), json_reply(200, "OK", "{\"ok\":1}"));
  EXPECT_EQ(account_->forwarded().size(), 2u);
}

TEST_F(CodingEndpointTest, AOneShotReplyIsTheGatewaysBytesAndTheForwardedDocumentIsSorted) {
  start();
  const std::string odd = std::string("not json \x01\xff\r\n\r\n") + std::string(70000, 'z');
  account_->once = odd;
  const std::string body = R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}],"b":2,"a":1})";
  EXPECT_EQ(exchange(post("/v1beta/models/gemini-4-hydrogen:generateContent", body, {key_header()})),
            json_reply(200, "OK", odd));
  EXPECT_EQ(account_->forwarded(),
            std::vector<std::string>{
                R"(generate {"body":{"a":1,"b":2,"contents":[{"parts":[{"text":"Hi"}],"role":"user"}]},"model":"gemini-4-hydrogen","pot":"coding","stream":false})"});
}

TEST_F(CodingEndpointTest, AReplyLargerThanTheSocketTakesAtOnceComesWholeAndInOrder) {
  start();
  // Far more than a loopback socket holds: the first write takes a part and the rest is awaited.
  std::string large(16 << 20, '\0');
  for (std::size_t at = 0; at < large.size(); ++at) large[at] = static_cast<char>('a' + at % 23);
  account_->once = large;
  const std::string reply = exchange(post(std::string(kNeon), kPrompt, {key_header()}));
  EXPECT_TRUE(reply == json_reply(200, "OK", large)) << "got " << reply.size() << " bytes";
}

TEST_F(CodingEndpointTest, AccountErrorsKeepTheGatewaysStatusOrBecome502) {
  start();
  struct Case {
    provider::AccountError error;
    bool stream;
    std::string reply;
  };
  const std::string stream_path = "/v1beta/models/gemini-4-neon:streamGenerateContent?alt=sse";
  const Case cases[] = {
      {{"Coding budget reached", 429}, false, error_reply(429, "Too Many Requests", "Coding budget reached")},
      {{"Coding budget reached", 429}, true, error_reply(429, "Too Many Requests", "Coding budget reached")},
      {{"Zanvel gateway request failed (503)", 503}, true, error_reply(503, "Error", "Zanvel gateway request failed (503)")},
      {{"Zanvel gateway request failed (500)", 500}, false,
       error_reply(500, "Internal Server Error", "Zanvel gateway request failed (500)")},
      {provider::sign_in_first(), false, error_reply(502, "Bad Gateway", "Sign in to Zanvel first")},
      {provider::sign_in_first(), true, error_reply(502, "Bad Gateway", "Sign in to Zanvel first")},
  };
  for (const Case& c : cases) {
    account_->once = std::unexpected(c.error);
    account_->stream_error = c.error;
    EXPECT_EQ(exchange(post(c.stream ? stream_path : std::string(kNeon), kPrompt, {key_header()})), c.reply)
        << c.error.message;
  }
}

TEST_F(CodingEndpointTest, TheStreamIsRelayedOneWholeEventAtATimeAndItsTailAtTheEnd) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
  testing::ScriptedGateway gateway({{head + "data: 1\n\ndata: 2"}, {"\n\ndata: 3\r\n\r\n", true}, {"data: tail"}});
  start();
  account_->stream_url = gateway.url();
  Client client(endpoint_.port);
  client.send(post("/v1beta/models/gemini-4-neon:streamGenerateContent?alt=sse", kPrompt, {key_header()}));
  const std::string reply_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(client.read_until("data: 1\n\n"), reply_head + "data: 1\n\n") << "the unfinished event waits";
  gateway.release();
  EXPECT_EQ(client.read_all(), "data: 2\n\ndata: 3\r\n\r\ndata: tail");
  const auto forwarded = account_->forwarded();
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_TRUE(forwarded[0].ends_with(R"("model":"gemini-4-neon","pot":"coding","stream":true})")) << forwarded[0];
}

TEST_F(CodingEndpointTest, TheReplyHeadGoesOutBeforeAnEventIsWholeAndWithTheEventsAlreadyIn) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
  const std::string reply_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  struct Case {
    std::string first;  // sent with the gateway's head
    std::string held;   // sent after the release
    std::string before_release;
  };
  const Case cases[] = {
      {"", "data: 1\n\n", ""},
      {"data: par", "t\n\n", ""},
      {"data: 1\n\ndata: 2", "\n\n", "data: 1\n\n"},
      {"data: 1\n\ndata: 2\n\n", "", "data: 1\n\ndata: 2\n\n"},
  };
  for (const Case& c : cases) {
    testing::ScriptedGateway gateway({{head + c.first}, {c.held, true}});
    start();
    account_->stream_url = gateway.url();
    Client client(endpoint_.port);
    client.send(post("/v1beta/models/gemini-4-neon:streamGenerateContent?alt=sse", kPrompt, {key_header()}));
    const std::string expected = reply_head + c.before_release;
    std::string before;
    while (before.size() < expected.size()) {
      const std::string piece = client.read_for(std::chrono::seconds(3));
      if (piece.empty()) break;
      before += piece;
    }
    EXPECT_EQ(before, expected) << c.first;
    gateway.release();
    EXPECT_EQ(client.read_all(), c.first.substr(c.before_release.size()) + c.held) << c.first;
  }
}

TEST_F(CodingEndpointTest, RequestsThatBreakALimitAreClosedWithoutAReply) {
  start();
  const std::string cases[] = {
      std::string(70000, 'a'),
      "POST " + std::string(kNeon) + " HTTP/1.1\r\n" + key_header() + "\r\nContent-Length: 67108865\r\n\r\n{}",
      "POST\r\n\r\n",
      "POST " + std::string(kNeon) + " HTTP/1.1\r\nX: \xff\xfe\r\n\r\n",
      "POST " + std::string(kNeon) + " HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}",
  };
  for (const std::string& request : cases) {
    Client client(endpoint_.port);
    client.send(request);
    if (request.ends_with("{}") && request.find("Length: 10") != std::string::npos) {
      // A body cut short by the client's end.
      ::shutdown(client.native_handle(), SHUT_WR);
    }
    EXPECT_EQ(client.read_all(), "") << request.substr(0, 60);
  }
}

TEST_F(CodingEndpointTest, ARequestIsAnsweredOnlyOnceWholeHoweverItsBytesArrive) {
  start();
  account_->once = std::string("{\"ok\":1}");
  const std::string request = post(kNeon, kPrompt, {key_header()});
  const std::size_t head_end = request.find("\r\n\r\n") + 4;
  for (const std::size_t cut : {std::size_t{1}, head_end - 2, head_end, request.size() - 1}) {
    Client client(endpoint_.port);
    client.send(request.substr(0, cut));
    EXPECT_EQ(client.read_for(std::chrono::milliseconds(30)), "") << "answered after " << cut << " bytes";
    client.send(request.substr(cut));
    EXPECT_EQ(client.read_all(), json_reply(200, "OK", "{\"ok\":1}")) << cut;
  }
  // Sent whole with the client's end before the endpoint reads: answered, not taken for a cut.
  Client ended(endpoint_.port);
  ended.send(request);
  ::shutdown(ended.native_handle(), SHUT_WR);
  EXPECT_EQ(ended.read_all(), json_reply(200, "OK", "{\"ok\":1}"));
}

TEST_F(CodingEndpointTest, ARequestThatGoesQuietIsClosed) {
  start({.max_connections = 16, .idle = std::chrono::milliseconds(200)});
  Client client(endpoint_.port);
  client.send("POST " + std::string(kNeon) + " HTTP/1.1\r\n");
  EXPECT_EQ(client.read_all(), "");
}

TEST_F(CodingEndpointTest, ConnectionsBeyondTheLimitWaitForAFreeSlot) {
  start({.max_connections = 2, .idle = std::chrono::seconds(20)});
  account_->once = std::string("{}");
  auto first = std::make_unique<Client>(endpoint_.port);
  Client second(endpoint_.port);
  first->send("POST ");
  second.send("POST ");
  Client third(endpoint_.port);
  third.send(post(kNeon, kPrompt, {key_header()}));
  EXPECT_EQ(third.read_for(std::chrono::milliseconds(300)), "") << "no slot is free yet";
  first.reset();
  EXPECT_EQ(third.read_all(), json_reply(200, "OK", "{}"));
}

bool refused(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  return error.value() == ECONNREFUSED;
}

TEST_F(CodingEndpointTest, AStopWhileEverySlotIsTakenStillClosesTheListener) {
  start({.max_connections = 1, .idle = std::chrono::seconds(20)});
  Client held(endpoint_.port);
  held.send("POST ");
  Client waiting(endpoint_.port);
  const std::uint16_t port = endpoint_.port;
  endpoint_.fire();
  EXPECT_TRUE(runtime::testing::eventually([&] { return refused(port); }));
}

TEST_F(CodingEndpointTest, AStopOrADroppedHandleClosesTheListenerAndLetsTheOpenRequestFinish) {
  for (const bool drop : {false, true}) {
    start();
    account_->once = std::string("{}");
    const std::string request = post(kNeon, kPrompt, {key_header()});
    Client open(endpoint_.port);
    open.send(request.substr(0, 10));
    EXPECT_EQ(open.read_for(std::chrono::milliseconds(30)), "");
    const std::uint16_t port = endpoint_.port;
    if (drop) {
      endpoint_ = EndpointHandle{};
    } else {
      endpoint_.fire();
    }
    EXPECT_TRUE(runtime::testing::eventually([&] { return refused(port); })) << drop;
    open.send(request.substr(10));
    EXPECT_EQ(open.read_all(), json_reply(200, "OK", "{}")) << drop;
  }
}

}  // namespace
}  // namespace zanvel::cloud_coding::http
