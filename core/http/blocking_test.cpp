#include "core/http/blocking.h"

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using namespace std::chrono_literals;

namespace asio = boost::asio;

using ::testing::HasSubstr;

// Status 404 for "/missing", the User-Agent in X-Agent, "METHOD:body" as the body.
asio::awaitable<void> answer(const net::Request& request, net::ResponseWriter& writer) {
  net::Response reply;
  reply.status = request.path == "/missing" ? 404 : 200;
  if (request.path == "/moved") {
    reply.status = 302;
    reply.headers.add("Location", "/p");
  }
  reply.headers.add("X-Agent", request.headers.get("User-Agent").value_or(""));
  reply.body = request.method + ":" + request.body;
  co_await writer.send(std::move(reply));
}

class BlockingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = net::HttpServer::start(loop_.executor(), answer);
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override { loop_.halt(); }

  Request request(std::string_view path) const {
    Request made;
    made.url = server_->base_url() + std::string(path);
    made.timeout = std::chrono::seconds(net::testing::kWaitLimit);
    return made;
  }

  net::testing::TestLoop loop_;
  std::unique_ptr<net::HttpServer> server_;
};

TEST_F(BlockingTest, SendsAndReceivesOnTheCallingThread) {
  Request post = request("/p");
  post.method = "POST";
  post.body = "payload";
  const auto response = send_blocking(post);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->headers.get("x-agent"), "Zanvel");
  EXPECT_EQ(response->body, "POST:payload");

  const auto missing = send_blocking(request("/missing"));
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(missing->status, 404);
}

TEST_F(BlockingTest, AppliesTheSameRulesAsTheAsyncClient) {
  Request small = request("/p");
  small.max_response_bytes = 2;
  const auto too_large = send_blocking(small);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, HttpErrorKind::TooLarge);

  Request outside;
  outside.url = "http://zanvel-test.invalid/";
  const auto refused = send_blocking(outside);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("plain http://"));

  const std::string closed_url = server_->base_url();
  server_.reset();
  Request gone;
  gone.url = closed_url;
  const auto refused_connection = send_blocking(gone);
  ASSERT_FALSE(refused_connection);
  EXPECT_EQ(refused_connection.error().kind, HttpErrorKind::Connect);
}

TEST_F(BlockingTest, StreamsTheBodyFollowingRedirectsAndFailsOnAnErrorStatusBeforeItsBody) {
  Request moved = request("/moved");
  moved.follow_redirects = FollowRedirects::Yes;
  moved.fail_on_error_status = FailOnErrorStatus::Yes;
  std::string body;
  const auto status = send_blocking_streamed(moved, [&](std::string_view bytes) { return body.append(bytes), true; });
  ASSERT_TRUE(status) << status.error().error.message;
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(body, "GET:");

  Request missing = request("/missing");
  missing.fail_on_error_status = FailOnErrorStatus::Yes;
  body.clear();
  const auto refused = send_blocking_streamed(missing, [&](std::string_view bytes) { return body.append(bytes), true; });
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().error.message, HasSubstr("404"));
  EXPECT_FALSE(refused.error().body_started);
  EXPECT_EQ(body, "");

  const auto stopped = send_blocking_streamed(request("/p"), [](std::string_view) { return false; });
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().body_started);
}

}  // namespace
}  // namespace zanvel::http
