// Runtime fixtures for tests of sealed work. SealedRuntimeFixture ends its runtime at once, with
// sealed work perhaps still in hand, as the app does when it quits; KeepAliveFixture adds a
// kept-alive test gateway and a sealed client for it with no pin yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/keep_alive_gateway.h"
#include "core/cloud/sealed_client.h"
#include "core/runtime/testing.h"

namespace zanvel::cloud::testing {

class SealedRuntimeFixture : public runtime::testing::RuntimeFixture {};

class KeepAliveFixture : public SealedRuntimeFixture {
 protected:
  using Counts = std::pair<std::uint64_t, std::uint64_t>;  // attestations, service requests

  void SetUp() override {
    RuntimeFixture::SetUp();
    start_gateway();
  }

  // A fresh gateway and a fresh client: no pin yet.
  void start_gateway() {
    sealed_.reset();
    gateway_.reset();
    auto started = KeepAliveGateway::start(std::string(kHermeticImageDigest));
    ASSERT_TRUE(started) << started.error();
    gateway_ = std::move(*started);
    SealedService service{boost::urls::url(boost::urls::parse_absolute_uri(gateway_->base_url).value()), std::nullopt,
                          {std::string(kHermeticImageDigest)}};
    auto key_set = boost::urls::url(boost::urls::parse_absolute_uri(gateway_->key_set_url).value());
    sealed_ = SealedClient::create({std::move(service)}, key_set, gateway_->ca.trust_store).value();
  }

  http::Request post(const std::string& route = "v1/generate") const {
    http::Request request;
    request.method = "POST";
    request.url = gateway_->base_url + route;
    request.body = "{}";
    request.timeout = std::chrono::seconds(5);
    return request;
  }

  Counts counts() { return read_request_counts(*gateway_->tls_slot); }

  // Races `work` against a 100 ms timer: whether the timer won, and how long the race took
  // (the held work must end as soon as the timer wins).
  template <class T>
  std::pair<std::expected<bool, std::string>, std::chrono::steady_clock::duration> race_timer(
      boost::asio::awaitable<T> work) {
    auto race = [](boost::asio::awaitable<T> held) -> boost::asio::awaitable<bool> {
      using boost::asio::experimental::awaitable_operators::operator||;
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(100));
      auto outcome = co_await (std::move(held) || timer.async_wait(boost::asio::use_awaitable));
      co_return outcome.index() == 1;
    };
    const auto started = std::chrono::steady_clock::now();
    auto timer_won = runtime::testing::run_bounded(*runtime_, race(std::move(work)));
    return {std::move(timer_won), std::chrono::steady_clock::now() - started};
  }

  std::unique_ptr<KeepAliveGateway> gateway_;
  std::shared_ptr<SealedClient> sealed_;
};

}  // namespace zanvel::cloud::testing
