// The sealed client over connections that stay open: a kept-alive connection carries later
// requests without a new attestation, every new connection is still held to the pin, requests
// side by side all go through, a cancelled request ends at once, and a request or stream still
// open when the client is dropped ends as cancelled.
#include "cloud/testing/sealed_runtime_fixture.h"
#include "cloud/testing/keep_alive_gateway.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include "cloud/testing/hermetic_env.h"
#include "core/cloud/sealed_client.h"
#include "core/runtime/testing.h"

namespace zanvel::cloud::testing {
namespace {

using runtime::testing::run_bounded;

class KeepAliveTest : public KeepAliveFixture {
 protected:
  std::expected<http::Response, http::HttpError> send() {
    return run_bounded(*runtime_, sealed_->send(post())).value();
  }

};

TEST_F(KeepAliveTest, AKeptAliveConnectionCarriesLaterRequestsWithoutAttestingAgain) {
  for (int round = 0; round < 3; ++round) {
    auto reply = send();
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);
  }
  EXPECT_EQ(counts(), Counts(1, 3));
  EXPECT_EQ(gateway_->handshakes(), 2u);  // the attestation's and the one kept-alive connection
}

TEST_F(KeepAliveTest, ANewConnectionAfterReuseIsStillHeldToThePin) {
  ASSERT_TRUE(send());
  ASSERT_TRUE(send());
  ASSERT_TRUE(gateway_->rotate_certificate());
  {
    std::lock_guard lock(gateway_->tls_slot->mutex);
    gateway_->tls_slot->refuse_attestation = true;
  }
  gateway_->drop_connections();
  EXPECT_FALSE(send());
  EXPECT_EQ(counts(), Counts(2, 2));  // the new key was attested, refused, and nothing was served

  {
    std::lock_guard lock(gateway_->tls_slot->mutex);
    gateway_->tls_slot->refuse_attestation = false;
  }
  auto reply = send();
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(counts(), Counts(3, 3));
  ASSERT_TRUE(send());
  EXPECT_EQ(counts(), Counts(3, 4));
}

TEST_F(KeepAliveTest, RequestsSideBySideOnAFreshClientAllGoThroughOnOneAttestation) {
  using namespace boost::asio::experimental::awaitable_operators;
  http::Request first = post(), second = post(), third = post();
  auto all = run_bounded(*runtime_, sealed_->send(std::move(first)) && sealed_->send(std::move(second)) &&
                                        sealed_->send(std::move(third)));
  ASSERT_TRUE(all) << all.error();
  const auto& [one, two, three] = *all;
  for (const auto* reply : {&one, &two, &three}) {
    ASSERT_TRUE(*reply) << reply->error().message;
    EXPECT_EQ((*reply)->status, 200);
  }
  EXPECT_EQ(counts(), Counts(1, 3));
}

TEST_F(KeepAliveTest, ACancelledRequestEndsAtOnceAndTheClientGoesOn) {
  ASSERT_TRUE(send());
  const auto [timer_won, lasted] = race_timer(sealed_->send(post("v1/hold")));
  ASSERT_TRUE(timer_won) << timer_won.error();
  EXPECT_TRUE(*timer_won);
  EXPECT_LT(lasted, std::chrono::seconds(4)) << "the held request ended at once";
  auto reply = send();
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(counts(), Counts(1, 2));
}

TEST_F(KeepAliveTest, ARequestInFlightWhenTheClientIsDroppedEndsCancelled) {
  using namespace boost::asio::experimental::awaitable_operators;
  ASSERT_TRUE(send());
  auto drop_once_held = [this]() -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (gateway_->held() == 0) {
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(asio::use_awaitable);
    }
    sealed_.reset();
    co_return true;
  };
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  http::Request held = post("v1/hold");
  auto request = sealed_->send(std::move(held));
  auto both = run_bounded(*runtime_, std::move(request) && drop_once_held());
  ASSERT_TRUE(both) << both.error();
  const auto& reply = std::get<0>(*both);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, http::HttpErrorKind::Cancelled);
}

TEST_F(KeepAliveTest, AStreamThatOutlivesItsClientEndsCancelled) {
  http::Request partial = post("v1/partial");
  auto opened = run_bounded(*runtime_, sealed_->stream(std::move(partial))).value();
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->status(), 200);
  sealed_.reset();
  auto rest = [](http::ResponseStream& stream) -> asio::awaitable<std::optional<http::HttpError>> {
    while (true) {
      auto piece = co_await stream.next_bytes();
      if (!piece) co_return piece.error();
      if (!*piece) co_return std::nullopt;
    }
  };
  auto ended = run_bounded(*runtime_, rest(*opened));
  ASSERT_TRUE(ended) << ended.error();
  ASSERT_TRUE(*ended);
  EXPECT_EQ((*ended)->kind, http::HttpErrorKind::Cancelled);
}

}  // namespace
}  // namespace zanvel::cloud::testing
