// The hermetic half of the "sealed" self-test: the production sealed fetch and sealed client
// against the HTTPS test server, for a released build, an unlisted digest, a key changed behind
// the client's back and an attested key rotation, each checked by the server's request counts.
// Runs one case after another on the caller's executor.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/cloud/sealed_client.h"

namespace zanvel::cloud::testing {

using CaseResult = std::pair<std::string, bool>;

// A digest of the released form that no list holds (shared with the live cases).
inline constexpr std::string_view kUnlistedDigest =
    "sha256:0badd16e570badd16e570badd16e570badd16e570badd16e570badd16e570bad";
inline constexpr auto kCaseTimeout = std::chrono::seconds(5);

// The operation's value, or none when 5 s passed first.
template <class T>
boost::asio::awaitable<std::optional<T>> with_timeout(boost::asio::awaitable<T> operation) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, kCaseTimeout);
  auto outcome = co_await (std::move(operation) || timer.async_wait(boost::asio::use_awaitable));
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::get<0>(std::move(outcome));
}

class HermeticEnv;

// A client that trusts the environment's test CA and its key set, with one sealed service: the
// test server, accepting `digest`. None when it cannot be built.
std::shared_ptr<SealedClient> hermetic_client(const HermeticEnv& env, std::string_view digest);

// The status of a GET of "health" below `address` through the client, or none.
boost::asio::awaitable<std::optional<long>> health_status(const SealedClient& client, const std::string& address,
                                                          std::chrono::milliseconds timeout = {});

// The four (name, passed) results in their fixed order.
boost::asio::awaitable<std::vector<CaseResult>> hermetic_cases();

}  // namespace zanvel::cloud::testing
