// One kept handle carrying requests of every form one after another, with header fields kept,
// changed and dropped: each reaches the server as it was asked for, with nothing left over from
// the one before.
#include "core/http/easy_request.h"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/net/http_server.h"
#include "core/net/test_loop.h"

namespace zanvel::http::detail {
namespace {

class KeptHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = net::HttpServer::start(loop_.executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
      return record(request, writer);
    });
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override {
    curl_easy_cleanup(kept_.easy);
    loop_.halt();
  }

  boost::asio::awaitable<void> record(const net::Request& request, net::ResponseWriter& writer) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request.method + " " + request.target + " agent=" + request.headers.get("User-Agent").value_or("-") +
                      " x-test=" + request.headers.get("x-test").value_or("-") +
                      " type=" + request.headers.get("Content-Type").value_or("-") + " body=" + request.body);
    }
    net::Response reply;
    reply.status = 200;
    co_await writer.send(std::move(reply));
  }

  // Runs `request` on the kept handle; the failure text, or "" when it was sent.
  std::string perform(Request request) {
    auto easy = EasyRequest::create_on(kept_, std::move(request));
    if (!easy) return easy.error().message;
    const CURLcode code = curl_easy_perform((*easy)->handle());
    return code == CURLE_OK ? "" : (*easy)->error_for(code).message;
  }

  std::string last_seen() {
    std::lock_guard lock(mutex_);
    return seen_.empty() ? "" : seen_.back();
  }

  net::testing::TestLoop loop_;
  std::unique_ptr<net::HttpServer> server_;
  KeptHandle kept_{curl_easy_init(), std::nullopt, {}};
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST_F(KeptHandleTest, EachRequestReachesTheServerAsAskedWhateverCameBefore) {
  struct Case {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string seen;  // what the server records; empty when the request is refused
  };
  const Case cases[] = {
      {"POST", "/a", "one", {{"x-test", "1"}, {"Content-Type", "application/json"}},
       "POST /a agent=Zanvel x-test=1 type=application/json body=one"},
      {"POST", "/b", "two", {}, "POST /b agent=Zanvel x-test=- type=- body=two"},
      {"GET", "/c", "", {}, "GET /c agent=Zanvel x-test=- type=- body="},
      {"PUT", "/d", "four", {{"x-test", "4"}}, "PUT /d agent=Zanvel x-test=4 type=- body=four"},
      {"PUT", "/e", "five", {}, "PUT /e agent=Zanvel x-test=- type=- body=five"},
      {"POST", "/f", "six", {}, "POST /f agent=Zanvel x-test=- type=- body=six"},
      {"POST", "/g", "seven", {{"x-test", "bad\nvalue"}}, ""},
      {"POST", "/h", "eight", {}, "POST /h agent=Zanvel x-test=- type=- body=eight"},
      {"HEAD", "/i", "", {}, "HEAD /i agent=Zanvel x-test=- type=- body="},
      {"POST", "/j", "", {}, "POST /j agent=Zanvel x-test=- type=- body="},
      {"POST", "/k", "k", {{"x-test", "5"}}, "POST /k agent=Zanvel x-test=5 type=- body=k"},
      {"POST", "/l", "l", {{"x-test", "5"}}, "POST /l agent=Zanvel x-test=5 type=- body=l"},
      {"POST", "/m", "m", {{"x-test", "6"}}, "POST /m agent=Zanvel x-test=6 type=- body=m"},
      {"GET", "/n", "", {{"x-test", "6"}}, "GET /n agent=Zanvel x-test=6 type=- body="},
      {"POST", "/o", "o", {{"x-test", "6"}, {"Content-Type", "text/plain"}},
       "POST /o agent=Zanvel x-test=6 type=text/plain body=o"},
      {"POST", "/p", "p", {{"x-test", "6"}}, "POST /p agent=Zanvel x-test=6 type=- body=p"},
  };
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.url = server_->base_url() + c.path;
    request.body = c.body;
    request.headers = c.headers;
    request.timeout = std::chrono::seconds(10);
    const std::string failure = perform(std::move(request));
    if (c.seen.empty()) {
      EXPECT_NE(failure, "") << c.path;
      EXPECT_FALSE(kept_.configured_for) << "a refused request leaves the handle to be reset";
      continue;
    }
    EXPECT_EQ(failure, "") << c.path;
    EXPECT_EQ(last_seen(), c.seen);
  }
}

}  // namespace
}  // namespace zanvel::http::detail
