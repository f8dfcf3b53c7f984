// The caller-thread sender against the kept-alive TLS gateway stand-in: one request at a time in
// the process, the caller's strand left free while it runs, cancel and close ending it at once,
// and failures reported with the slot given back.
#include "core/http/caller_thread_sender.h"

#include <future>
#include <memory>
#include <string>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/keep_alive_gateway.h"
#include "core/cloud/verifiers.h"
#include "core/net/test_loop.h"

namespace zanvel::cloud::testing {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using http::HttpErrorKind;
using net::testing::TestLoop;
using SendOutcome = std::optional<std::expected<http::Response, http::HttpError>>;

class CallerThreadSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = KeepAliveGateway::start(std::string(kHermeticImageDigest));
    ASSERT_TRUE(started) << started.error();
    gateway_ = std::move(*started);
  }
  void TearDown() override { callers_.halt(); }

  http::Request request(std::string_view route) const {
    http::Request made;
    made.method = "POST";
    made.url = gateway_->base_url + std::string(route);
    made.body = "{}";
    made.timeout = 20s;
    made.tls = std::make_shared<StandardVerifier>(gateway_->ca.trust_store);
    return made;
  }

  // On a strand of its own, as the runtime's tasks run.
  std::future<SendOutcome> start(http::Request made, asio::cancellation_slot slot = {}) {
    auto send = [](const http::CallerThreadSender& sender, http::Request made) -> asio::awaitable<SendOutcome> {
      co_return co_await sender.try_send(made);
    };
    return asio::co_spawn(strand_, send(sender_, std::move(made)), asio::bind_cancellation_slot(slot, asio::use_future));
  }

  SendOutcome send(http::Request made) {
    auto result = start(std::move(made));
    EXPECT_EQ(result.wait_for(net::testing::kWaitLimit), std::future_status::ready);
    return result.get();
  }

  // Waits until the gateway has read `count` held requests.
  bool held(std::uint64_t count) const {
    for (int tries = 0; tries < 2000 && gateway_->held() < count; ++tries) std::this_thread::sleep_for(5ms);
    return gateway_->held() >= count;
  }

  std::unique_ptr<KeepAliveGateway> gateway_;
  TestLoop callers_;
  asio::strand<asio::any_io_executor> strand_ = asio::make_strand(callers_.executor());
  http::CallerThreadSender sender_;
};

TEST_F(CallerThreadSenderTest, SendsRequestsOneAfterAnotherOverOneConnection) {
  for (int round = 0; round < 3; ++round) {
    const auto sent = send(request("v1/generate"));
    ASSERT_TRUE(sent) << "the sender was free";
    ASSERT_TRUE(*sent) << (*sent).error().message;
    EXPECT_EQ((*sent)->status, 200);
    EXPECT_EQ((*sent)->body, "{}");
  }
  EXPECT_EQ(gateway_->handshakes(), 1u);
}

TEST_F(CallerThreadSenderTest, LeavesARequestToTheCallerWhileAnotherRunsOrWhenItIsPlainHttp) {
  auto first = start(request("v1/hold"));
  ASSERT_TRUE(held(1));
  http::CallerThreadSender other;
  http::Request second = request("v1/generate");
  auto busy = TestLoop().run(other.try_send(second));
  EXPECT_FALSE(busy);
  EXPECT_EQ(second.body, "{}") << "the request was left untouched";
  gateway_->drop_connections();
  ASSERT_EQ(first.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  const auto dropped = first.get();
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(*dropped);

  http::Request plain = request("v1/generate");
  plain.url = gateway_->key_set_url;
  EXPECT_FALSE(send(plain)) << "plain http goes the other way";
  const auto later = send(request("v1/generate"));
  ASSERT_TRUE(later && *later) << "the slot was given back";
}

TEST_F(CallerThreadSenderTest, TheCallersStrandStaysFreeWhileItsRequestRuns) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto race = [](const http::CallerThreadSender& sender, http::Request made) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto outcome = co_await (sender.try_send(made) || timer.async_wait(asio::use_awaitable));
    co_return outcome.index() == 1;
  };
  const auto started = std::chrono::steady_clock::now();
  auto timer_won = asio::co_spawn(strand_, race(sender_, request("v1/hold")), asio::use_future);
  ASSERT_EQ(timer_won.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(timer_won.get());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the losing request ended at once";
}

TEST_F(CallerThreadSenderTest, CancellingTheAwaitingCoroutineEndsTheRequestAsCancelled) {
  asio::cancellation_signal cancel;
  auto result = start(request("v1/hold"), cancel.slot());
  ASSERT_TRUE(held(1));
  asio::post(strand_, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto outcome = result.get();
  ASSERT_TRUE(outcome && !*outcome);
  EXPECT_EQ((*outcome).error().kind, HttpErrorKind::Cancelled);
}

TEST_F(CallerThreadSenderTest, CloseEndsARunningRequestAndRefusesLaterOnes) {
  auto result = start(request("v1/hold"));
  ASSERT_TRUE(held(1));
  sender_.close();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto running = result.get();
  ASSERT_TRUE(running && !*running);
  EXPECT_EQ((*running).error().kind, HttpErrorKind::Cancelled);
  const auto later = send(request("v1/generate"));
  ASSERT_TRUE(later && !*later);
  EXPECT_EQ((*later).error().kind, HttpErrorKind::Cancelled);
}

TEST_F(CallerThreadSenderTest, FailuresAreReportedAndGiveTheSlotBack) {
  http::Request bad_method = request("v1/generate");
  bad_method.method = "GET /other HTTP/1.1\r\n";
  http::Request too_large = request("v1/generate");
  too_large.max_response_bytes = 1;
  http::Request slow = request("v1/hold");
  slow.timeout = 200ms;
  http::Request untrusted = request("v1/generate");
  untrusted.tls = std::make_shared<StandardVerifier>(make_test_ca().value().trust_store);
  // The untrusted one first: a kept connection would carry it without a handshake.
  const std::pair<http::Request, HttpErrorKind> cases[] = {
      {untrusted, HttpErrorKind::Tls},
      {bad_method, HttpErrorKind::Other},
      {too_large, HttpErrorKind::TooLarge},
      {slow, HttpErrorKind::Timeout},
  };
  for (const auto& [made, kind] : cases) {
    const auto sent = send(made);
    ASSERT_TRUE(sent) << made.url << ": the slot was still taken";
    ASSERT_FALSE(*sent) << made.url;
    EXPECT_EQ((*sent).error().kind, kind) << made.url << ": " << (*sent).error().message;
  }
  const auto fits = send(request("v1/generate"));
  ASSERT_TRUE(fits && *fits);
}

}  // namespace
}  // namespace zanvel::cloud::testing
