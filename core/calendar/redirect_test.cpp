#include "core/calendar/redirect.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/runtime/testing.h"

namespace zanvel::calendar::oauth {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
constexpr std::string_view kState = "S-._~tate0123456789abcdz";

// One request on a connection of its own, from a thread of the test; the whole reply, empty
// when the port is closed.
std::string send_raw(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), port}, error);
  if (error) return {};
  asio::write(socket, asio::buffer(request), error);
  std::string reply;
  asio::read(socket, asio::dynamic_buffer(reply), error);
  return reply;
}

std::string get(std::uint16_t port, const std::string& target) {
  return send_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string body_of(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string{} : reply.substr(end + 4);
}

class RedirectListenerTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = RedirectListener::start(runtime_->executor(), std::string(kState));
    ASSERT_TRUE(started);
    listener_ = std::move(*started);
  }
  std::optional<std::string> wait(std::chrono::milliseconds limit) {
    auto outcome = runtime::testing::run_bounded(*runtime_, listener_->wait(limit));
    EXPECT_TRUE(outcome) << outcome.error();
    return outcome ? *outcome : std::nullopt;
  }
  std::string ok_target() { return "/?code=4%2F0Ab&state=" + std::string(kState); }

  std::unique_ptr<RedirectListener> listener_;
};

TEST_F(RedirectListenerTest, StrayRequestsGetTheFailurePageAndTheRedirectStillSucceeds) {
  const auto port = listener_->port();
  std::thread browser([&] {
    const auto icon = get(port, "/favicon.ico");
    EXPECT_EQ(body_of(icon), kUnfinishedPage);
    EXPECT_NE(icon.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(icon.find("Content-Length: 76"), std::string::npos);
    EXPECT_EQ(body_of(get(port, "/?code=4%2F0Ab&state=wrong")), kUnfinishedPage);
    EXPECT_EQ(body_of(get(port, "/?code=4%2F0Ab")), kUnfinishedPage);
    const auto done = get(port, ok_target() + "&code=second");
    EXPECT_EQ(body_of(done), kConnectedPage);
    EXPECT_NE(done.find("Content-Length: 63"), std::string::npos);
    EXPECT_NE(done.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  });
  EXPECT_EQ(wait(20s), "4/0Ab") << "escapes decoded, the first code taken";
  browser.join();
}

TEST_F(RedirectListenerTest, GooglesErrorEndsTheWaitWithNothing) {
  const auto port = listener_->port();
  std::thread browser([&] {
    EXPECT_EQ(body_of(get(port, "/?error=access_denied&state=" + std::string(kState))), kUnfinishedPage);
  });
  EXPECT_FALSE(wait(20s));
  browser.join();
}

TEST_F(RedirectListenerTest, RequestsWithoutTheSignInsStateAreAnsweredAndIgnored) {
  const auto port = listener_->port();
  std::thread sender([&] {
    for (const char* target : {"/?error=access_denied&state=other", "/?error=access_denied", "/?code=c&state=other&error=x",
                               "/?code=forged&state=other", "/?code=forged&state=S-._~tate0123456789abcdZ"}) {
      EXPECT_EQ(body_of(get(port, target)), kUnfinishedPage) << target;
    }
    EXPECT_EQ(body_of(get(port, ok_target())), kConnectedPage);
  });
  EXPECT_EQ(wait(20s), "4/0Ab");
  sender.join();
}

TEST_F(RedirectListenerTest, AnIdlePeerDoesNotHoldTheRedirectBackAndTheDeadlineEndsTheWait) {
  const auto port = listener_->port();
  asio::io_context io;
  asio::ip::tcp::socket idle(io);
  idle.connect({asio::ip::address_v4::loopback(), port});
  std::thread browser([&] { EXPECT_EQ(body_of(get(port, ok_target())), kConnectedPage); });
  EXPECT_EQ(wait(20s), "4/0Ab");
  browser.join();

  auto again = RedirectListener::start(runtime_->executor(), std::string(kState));
  ASSERT_TRUE(again);
  listener_ = std::move(*again);
  asio::ip::tcp::socket silent(io);
  silent.connect({asio::ip::address_v4::loopback(), listener_->port()});
  EXPECT_FALSE(wait(300ms)) << "nothing came before the deadline";
}

TEST_F(RedirectListenerTest, ThePortIsClosedWhenTheWaitEnds) {
  const auto port = listener_->port();
  EXPECT_FALSE(wait(10ms));
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), port}, error);
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace zanvel::calendar::oauth
