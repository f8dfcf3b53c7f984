#include "core/http/client.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using namespace std::chrono_literals;

using ::testing::HasSubstr;
using net::testing::Signal;
using net::testing::TestLoop;

// Answers with what it received: method, path, the User-Agent and X-Test fields, and the body.
asio::awaitable<void> echo(const net::Request& request, net::ResponseWriter& writer) {
  net::Response reply;
  reply.status = 201;
  reply.headers.add("X-Echo-Method", request.method);
  reply.headers.add("X-Echo-Agent", request.headers.get("User-Agent").value_or(""));
  reply.body = request.method + " " + request.target + " x-test=" + request.headers.get("x-test").value_or("-") +
               " type=" + request.headers.get("Content-Type").value_or("-") + " body=" + request.body;
  co_await writer.send(std::move(reply));
}

// Sets `arrived` at each request and answers it with `body` once `release` is set.
net::Handler answer_once_released(std::shared_ptr<Signal> arrived, std::shared_ptr<Signal> release, std::string body) {
  return [arrived, release, body](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    arrived->set();
    co_await release->wait_async();
    co_await writer.send(net::text_response(200, body));
  };
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = net::HttpServer::start(loop_.executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
      return handler_(request, writer);
    });
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override { loop_.halt(); }

  std::expected<Response, HttpError> send(Request request) {
    return loop_.run(client_.send(std::move(request)));
  }

  std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

  TestLoop loop_;
  Client client_{loop_.executor()};
  net::Handler handler_ = echo;
  std::unique_ptr<net::HttpServer> server_;
};

TEST_F(ClientTest, SendsHeadersAndBodyAndReadsTheReply) {
  Request request;
  request.method = "POST";
  request.url = url("/items?id=7");
  request.headers = {{"X-Test", "one two"}, {"Content-Type", "application/json"}};
  request.body = R"({"a":1})";
  const auto response = send(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->headers.get("x-echo-method"), "POST");
  EXPECT_EQ(response->headers.get("X-ECHO-AGENT"), "Zanvel");
  EXPECT_EQ(response->body, R"(POST /items?id=7 x-test=one two type=application/json body={"a":1})");
}

// Every request offers the encodings libcurl decodes, once, unless it names its own; a gzip reply
// comes back decoded.
TEST_F(ClientTest, OffersTheDecodedEncodingsOnceAndDecodesACompressedReply) {
  static constexpr unsigned char kPacked[] = {
      0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x2b, 0xcd, 0x2b, 0x48,
      0x4c, 0xce, 0x4e, 0x4d, 0x51, 0x48, 0xaa, 0x54, 0x28, 0xc9, 0x48, 0x55, 0x48, 0xce,
      0xc9, 0x4c, 0xcd, 0x2b, 0x01, 0x00, 0x03, 0xa9, 0x29, 0x2e, 0x16, 0x00, 0x00, 0x00};
  handler_ = [](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    net::Response reply;
    std::string offered;
    for (const std::string& value : request.headers.get_all("Accept-Encoding")) offered += "[" + value + "]";
    reply.headers.add("X-Offered", offered);
    if (offered.find("gzip") != std::string::npos) {
      reply.headers.add("Content-Encoding", "gzip");
      reply.body.assign(reinterpret_cast<const char*>(kPacked), sizeof kPacked);
    } else {
      reply.body = "plain";
    }
    co_await writer.send(std::move(reply));
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string offered;
    std::string body;
  };
  const Case cases[] = {
      {{}, "[deflate, gzip, br, zstd]", "unpacked by the client"},
      {{{"accept-encoding", "identity"}}, "[identity]", "plain"},
      {{}, "[deflate, gzip, br, zstd]", "unpacked by the client"},
  };
  for (const Case& c : cases) {
    Request request;
    request.url = url("/packed");
    request.headers = c.headers;
    const auto response = send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->headers.get("X-Offered"), c.offered);
    EXPECT_EQ(response->body, c.body);
  }
}

TEST_F(ClientTest, UsesEachMethodAsGiven) {
  struct Case {
    std::string method;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"GET", "", "GET /m x-test=- type=- body="},
      {"POST", "", "POST /m x-test=- type=- body="},
      {"PUT", "put-body", "PUT /m x-test=- type=- body=put-body"},
      {"PATCH", "p", "PATCH /m x-test=- type=- body=p"},
      {"DELETE", "", "DELETE /m x-test=- type=- body="},
  };
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.url = url("/m");
    request.body = c.body;
    const auto response = send(request);
    ASSERT_TRUE(response) << c.method << ": " << response.error().message;
    EXPECT_EQ(response->body, c.expected) << c.method;
  }
  Request head;
  head.method = "HEAD";
  head.url = url("/m");
  const auto response = send(head);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->headers.get("X-Echo-Method"), "HEAD");
  EXPECT_EQ(response->body, "");
}

// One client hands its easy handles from request to request: nothing of one request (method,
// body, header fields, redirect and error settings) may reach the next.
TEST_F(ClientTest, NothingOfARequestReachesTheNextOne) {
  struct Case {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    FailOnErrorStatus fail_on_error;
    std::string expected;
  };
  const std::vector<std::pair<std::string, std::string>> tagged{{"X-Test", "t"}, {"Content-Type", "text/plain"}};
  const Case cases[] = {
      {"POST", tagged, "first", FailOnErrorStatus::Yes, "POST /s x-test=t type=text/plain body=first"},
      {"GET", {}, "", FailOnErrorStatus::No, "GET /s x-test=- type=- body="},
      {"HEAD", tagged, "", FailOnErrorStatus::No, ""},
      {"GET", tagged, "", FailOnErrorStatus::No, "GET /s x-test=t type=text/plain body="},
      {"PUT", {}, "put", FailOnErrorStatus::No, "PUT /s x-test=- type=- body=put"},
      {"DELETE", {}, "", FailOnErrorStatus::No, "DELETE /s x-test=- type=- body="},
      {"PATCH", tagged, "p", FailOnErrorStatus::No, "PATCH /s x-test=t type=text/plain body=p"},
      {"POST", {}, "", FailOnErrorStatus::No, "POST /s x-test=- type=- body="},
      {"GET", {}, "", FailOnErrorStatus::No, "GET /s x-test=- type=- body="},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      Request request;
      request.method = c.method;
      request.url = url("/s");
      request.headers = c.headers;
      request.body = c.body;
      request.fail_on_error_status = c.fail_on_error;
      const auto response = send(request);
      ASSERT_TRUE(response) << c.method << ": " << response.error().message;
      EXPECT_EQ(response->headers.get("X-Echo-Method"), c.method);
      EXPECT_EQ(response->body, c.expected) << c.method;
    }
  }
  // An error status after a request that failed on one is answered, not failed.
  handler_ = [](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    net::Response reply{.status = 404, .body = "gone"};
    co_await writer.send(std::move(reply));
  };
  Request failing;
  failing.url = url("/gone");
  failing.fail_on_error_status = FailOnErrorStatus::Yes;
  EXPECT_FALSE(send(failing));
  Request plain;
  plain.url = url("/gone");
  const auto answered = send(plain);
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ(answered->status, 404);
  EXPECT_EQ(answered->body, "gone");
}

// Connections the server closes after each reply alternate with kept-alive ones: every closed
// socket's number is soon given to the next connection, which must be watched as a new one.
TEST_F(ClientTest, RequestsGoOnAcrossClosedAndKeptConnections) {
  for (int i = 0; i < 24; ++i) {
    Request request;
    request.url = url("/c" + std::to_string(i));
    if (i % 3 != 0) request.headers = {{"Connection", "close"}};
    const auto response = send(request);
    ASSERT_TRUE(response) << i << ": " << response.error().message;
    EXPECT_EQ(response->body, "GET /c" + std::to_string(i) + " x-test=- type=- body=");
  }
}

TEST_F(ClientTest, RefusesRequestsThatWouldCorruptTheWire) {
  const std::pair<std::string, std::string> bad_headers[] = {
      {"X-Test", "a\r\nX-Injected: 1"}, {"Bad Name", "v"}, {"", "v"}, {"X-Test", std::string("a\0b", 3)}};
  for (const auto& header : bad_headers) {
    Request request;
    request.url = url("/h");
    request.headers = {header};
    const auto response = send(request);
    ASSERT_FALSE(response) << header.first;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Other);
  }
  Request request;
  request.url = url("/h");
  request.method = "GET /other HTTP/1.1\r\n";
  const auto response = send(request);
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().message, HasSubstr("invalid HTTP method"));
}

TEST_F(ClientTest, TimesOut) {
  auto release = std::make_shared<Signal>();
  handler_ = [release](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await release->wait_async();
    co_await writer.send(net::text_response(200, "late"));
  };
  Request request;
  request.url = url("/slow");
  request.timeout = 200ms;
  const auto response = send(request);
  release->set();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout);
  EXPECT_THAT(response.error().message, HasSubstr("imed out"));
}

TEST_F(ClientTest, ReportsARefusedConnection) {
  const std::string closed_url = url("/");
  server_.reset();  // its port is free now, so nothing listens there
  Request request;
  request.url = closed_url;
  const auto response = send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Connect);
  EXPECT_FALSE(response.error().message.empty());
}

TEST_F(ClientTest, ReportsAFailedTlsHandshake) {
  // The loopback server speaks plain HTTP, so the TLS handshake cannot succeed.
  Request request;
  request.url = "https://127.0.0.1:" + std::to_string(server_->port()) + "/";
  const auto response = send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Tls);
  EXPECT_FALSE(response.error().message.empty());
}

TEST_F(ClientTest, RefusesABodyOverTheLimit) {
  handler_ = [](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.send(net::text_response(200, std::string(5000, 'z')));
  };
  Request request;
  request.url = url("/big");
  request.max_response_bytes = 4999;
  const auto refused = send(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::TooLarge);
  request.max_response_bytes = 5000;
  const auto fits = send(request);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(fits->body.size(), 5000u);
}

TEST_F(ClientTest, CancellingTheAwaitingCoroutineEndsTheRequest) {
  auto arrived = std::make_shared<Signal>();
  auto release = std::make_shared<Signal>();
  handler_ = answer_once_released(arrived, release, "too late");
  Request request;
  request.url = url("/hang");
  auto strand = asio::make_strand(loop_.executor());
  asio::cancellation_signal cancel;
  auto result = asio::co_spawn(strand, client_.send(request), asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  ASSERT_TRUE(arrived->wait());
  for (int tries = 0; tries < 500 && result.wait_for(20ms) != std::future_status::ready; ++tries) {
    asio::post(strand, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  }
  ASSERT_EQ(result.wait_for(0ms), std::future_status::ready);
  release->set();
  const auto response = result.get();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled);
}

TEST_F(ClientTest, DestroyingTheClientCancelsItsRequests) {
  auto arrived = std::make_shared<Signal>();
  auto release = std::make_shared<Signal>();
  handler_ = answer_once_released(arrived, release, "too late");
  auto client = std::make_unique<Client>(loop_.executor());
  Request request;
  request.url = url("/hang");
  auto result = asio::co_spawn(loop_.executor(), client->send(request), asio::use_future);
  ASSERT_TRUE(arrived->wait());
  client.reset();
  ASSERT_EQ(result.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  release->set();
  const auto response = result.get();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled);
}

// A caller is resumed on its own executor: on its strand, and never beside what that strand runs
// when the reply comes in, whether the request was answered or refused.
TEST_F(ClientTest, AFinishedRequestResumesItsCallerInsideItsStrand) {
  auto arrived = std::make_shared<Signal>();
  auto release = std::make_shared<Signal>();
  handler_ = answer_once_released(arrived, release, "done");
  auto strand = asio::make_strand(loop_.executor());
  std::atomic<bool> strand_busy = false;
  struct Resumed {
    bool in_strand = false;
    bool beside_other_work = true;
    std::string outcome;
  };
  const auto send_and_look = [&](std::string target) -> asio::awaitable<Resumed> {
    Request request;
    request.url = std::move(target);
    const auto response = co_await client_.send(std::move(request));
    co_return Resumed{strand.running_in_this_thread(), strand_busy.load(),
                      response ? response->body : response.error().message};
  };
  auto answered = asio::co_spawn(strand, send_and_look(url("/slow")), asio::use_future);
  ASSERT_TRUE(arrived->wait());
  // The strand is busy on another thread while the reply arrives.
  auto busy = std::make_shared<Signal>();
  asio::post(strand, [&strand_busy, busy, release] {
    strand_busy = true;
    busy->set();
    release->set();
    std::this_thread::sleep_for(50ms);
    strand_busy = false;
  });
  ASSERT_TRUE(busy->wait());
  ASSERT_EQ(answered.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  const Resumed after_reply = answered.get();
  EXPECT_TRUE(after_reply.in_strand);
  EXPECT_FALSE(after_reply.beside_other_work);
  EXPECT_EQ(after_reply.outcome, "done");

  auto refused = asio::co_spawn(strand, send_and_look("http://127.0.0.1:1/closed"), asio::use_future);
  ASSERT_EQ(refused.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  const Resumed after_refusal = refused.get();
  EXPECT_TRUE(after_refusal.in_strand);
  EXPECT_FALSE(after_refusal.beside_other_work);
  EXPECT_THAT(after_refusal.outcome, HasSubstr("onnect"));
}

// A caller that sends again as soon as it is resumed goes no deeper with each request, also when
// each ends as soon as it starts.
TEST_F(ClientTest, RequestsSentOneAfterAnotherFromTheirCallersResumptionGoNoDeeper) {
  const auto stack_depths = [this](std::string target) -> asio::awaitable<std::vector<std::uintptr_t>> {
    std::vector<std::uintptr_t> depths;
    for (int i = 0; i < 300; ++i) {
      Request request;
      request.url = target;
      (void)co_await client_.send(std::move(request));
      const char here = 0;
      depths.push_back(reinterpret_cast<std::uintptr_t>(&here));
    }
    co_return depths;
  };
  for (const std::string& target : {url("/again"), std::string("http://127.0.0.1:1/closed")}) {
    const auto depths = loop_.run(stack_depths(target));
    const auto [lowest, highest] = std::minmax_element(depths.begin(), depths.end());
    EXPECT_LT(*highest - *lowest, 64u * 1024) << target;
  }
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Request targets a server saw, from its threads.
class Targets {
 public:
  void add(std::string target) {
    std::lock_guard lock(mutex_);
    targets_.push_back(std::move(target));
  }
  std::vector<std::string> list() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

TEST_F(ClientTest, PlainHttpToOtherHostsIsRefusedBeforeAnyTraffic) {
  // The loopback server stands in as the proxy from the environment: what reaches it is what
  // would have left the machine.
  auto proxied = std::make_shared<Targets>();
  handler_ = [proxied](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    proxied->add(request.target);
    co_await writer.send(net::text_response(200, "via proxy"));
  };
  const ScopedEnv proxy("http_proxy", server_->base_url());
  const ScopedEnv no_proxy("no_proxy", "");

  Request request;
  request.url = "http://zanvel-test.invalid/secret";
  const auto refused = send(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Other);
  EXPECT_THAT(refused.error().message, HasSubstr("zanvel-test.invalid"));
  EXPECT_TRUE(proxied->list().empty());

  request.allow_plain_http = AllowPlainHttp::Yes;
  const auto allowed = send(request);
  ASSERT_TRUE(allowed) << allowed.error().message;
  EXPECT_EQ(allowed->body, "via proxy");
  EXPECT_EQ(proxied->list(), std::vector<std::string>{"http://zanvel-test.invalid/secret"});

  // Loopback requests never go through the proxy.
  handler_ = echo;
  Request local;
  local.url = url("/direct");
  const auto direct = send(local);
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_THAT(direct->body, HasSubstr("GET /direct "));
  EXPECT_EQ(proxied->list().size(), 1u);
}

}  // namespace
}  // namespace zanvel::http
