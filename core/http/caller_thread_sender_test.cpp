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

#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using namespace std::chrono_literals;
using net::testing::Signal;
using net::testing::TestLoop;
using SendOutcome = std::optional<std::expected<Response, HttpError>>;

class CallerThreadSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = net::HttpServer::start(server_loop_.executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
      return handler_(request, writer);
    });
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  void TearDown() override {
    release_->set();
    callers_.halt();
    server_loop_.halt();
  }

  // Holds every request until release_ is set.
  void hold_requests() {
    handler_ = [arrived = arrived_, release = release_](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
      arrived->set();
      co_await release->wait_async();
      co_await writer.send(net::text_response(200, "released"));
    };
  }

  Request request(std::string_view path) const {
    Request made;
    made.method = "POST";
    made.url = server_->base_url() + std::string(path);
    made.timeout = 20s;
    return made;
  }

  // On a strand of its own, as the runtime's tasks run.
  std::future<SendOutcome> start(Request made, asio::cancellation_slot slot = {}) {
    auto send = [](const CallerThreadSender& sender, Request made) -> asio::awaitable<SendOutcome> {
      co_return co_await sender.try_send(made);
    };
    return asio::co_spawn(strand_, send(sender_, std::move(made)), asio::bind_cancellation_slot(slot, asio::use_future));
  }

  SendOutcome send(Request made) {
    auto result = start(std::move(made));
    EXPECT_EQ(result.wait_for(net::testing::kWaitLimit), std::future_status::ready);
    return result.get();
  }

  TestLoop server_loop_;
  TestLoop callers_;
  asio::strand<asio::any_io_executor> strand_ = asio::make_strand(callers_.executor());
  std::shared_ptr<Signal> arrived_ = std::make_shared<Signal>();
  std::shared_ptr<Signal> release_ = std::make_shared<Signal>();
  net::Handler handler_ = [](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    net::Response reply = net::text_response(201, request.method + " " + request.target + " " + request.body);
    reply.headers.add("X-Type", request.headers.get("Content-Type").value_or("-"));
    co_await writer.send(std::move(reply));
  };
  std::unique_ptr<net::HttpServer> server_;
  CallerThreadSender sender_;
};

TEST_F(CallerThreadSenderTest, SendsTheRequestAndReadsTheWholeReplyTimeAfterTime) {
  for (int round = 0; round < 3; ++round) {
    Request made = request("/items?round=" + std::to_string(round));
    made.headers = {{"Content-Type", "application/json"}};
    made.body = R"({"a":1})";
    const auto sent = send(std::move(made));
    ASSERT_TRUE(sent) << "the sender was free";
    ASSERT_TRUE(*sent) << (*sent).error().message;
    EXPECT_EQ((*sent)->status, 201);
    EXPECT_EQ((*sent)->headers.get("x-type"), "application/json");
    EXPECT_EQ((*sent)->body, "POST /items?round=" + std::to_string(round) + R"( {"a":1})");
  }
}

TEST_F(CallerThreadSenderTest, WhileOneRequestRunsTheNextIsLeftToTheCallerUntouched) {
  hold_requests();
  auto first = start(request("/held"));
  ASSERT_TRUE(arrived_->wait());
  CallerThreadSender other;
  Request second = request("/second");
  second.body = "kept";
  auto refused = net::testing::TestLoop().run(other.try_send(second));
  EXPECT_FALSE(refused);
  EXPECT_EQ(second.body, "kept");
  release_->set();
  ASSERT_EQ(first.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  const auto held = first.get();
  ASSERT_TRUE(held && *held);
  EXPECT_EQ((*held)->body, "released");
  const auto later = send(request("/later"));
  ASSERT_TRUE(later && *later) << "the slot was given back";
}

TEST_F(CallerThreadSenderTest, TheCallersStrandStaysFreeWhileItsRequestRuns) {
  using namespace boost::asio::experimental::awaitable_operators;
  hold_requests();
  auto race = [](const CallerThreadSender& sender, Request made) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto outcome = co_await (sender.try_send(made) || timer.async_wait(asio::use_awaitable));
    co_return outcome.index() == 1;
  };
  const auto started = std::chrono::steady_clock::now();
  auto timer_won = asio::co_spawn(strand_, race(sender_, request("/held")), asio::use_future);
  ASSERT_EQ(timer_won.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(timer_won.get());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the losing request ended at once";
}

TEST_F(CallerThreadSenderTest, CancellingTheAwaitingCoroutineEndsTheRequestAsCancelled) {
  hold_requests();
  asio::cancellation_signal cancel;
  auto result = start(request("/held"), cancel.slot());
  ASSERT_TRUE(arrived_->wait());
  asio::post(strand_, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto outcome = result.get();
  ASSERT_TRUE(outcome && !*outcome);
  EXPECT_EQ((*outcome).error().kind, HttpErrorKind::Cancelled);
}

TEST_F(CallerThreadSenderTest, CloseEndsARunningRequestAndRefusesLaterOnes) {
  hold_requests();
  auto result = start(request("/held"));
  ASSERT_TRUE(arrived_->wait());
  sender_.close();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto running = result.get();
  ASSERT_TRUE(running && !*running);
  EXPECT_EQ((*running).error().kind, HttpErrorKind::Cancelled);
  const auto later = send(request("/later"));
  ASSERT_TRUE(later && !*later);
  EXPECT_EQ((*later).error().kind, HttpErrorKind::Cancelled);
}

TEST_F(CallerThreadSenderTest, FailuresAreReportedAndGiveTheSlotBack) {
  handler_ = [](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    if (request.path == "/slow") {
      asio::steady_timer timer(co_await asio::this_coro::executor, 2s);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_await writer.send(net::text_response(200, std::string(5000, 'z')));
  };
  Request bad_method = request("/x");
  bad_method.method = "GET /other HTTP/1.1\r\n";
  Request too_large = request("/big");
  too_large.max_response_bytes = 4999;
  Request slow = request("/slow");
  slow.timeout = 200ms;
  Request tls_to_plain = request("/");
  tls_to_plain.url = "https://127.0.0.1:" + std::to_string(server_->port()) + "/";
  const std::pair<Request, HttpErrorKind> cases[] = {
      {bad_method, HttpErrorKind::Other},
      {too_large, HttpErrorKind::TooLarge},
      {slow, HttpErrorKind::Timeout},
      {tls_to_plain, HttpErrorKind::Tls},
  };
  for (const auto& [made, kind] : cases) {
    const auto sent = send(made);
    ASSERT_TRUE(sent) << made.url << ": the slot was still taken";
    ASSERT_FALSE(*sent) << made.url;
    EXPECT_EQ((*sent).error().kind, kind) << made.url << ": " << (*sent).error().message;
  }
  const auto fits = send(request("/big"));
  ASSERT_TRUE(fits && *fits);
  EXPECT_EQ((*fits)->body.size(), 5000u);
}

}  // namespace
}  // namespace zanvel::http
