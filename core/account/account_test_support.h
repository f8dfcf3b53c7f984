// Test support for the account: a service over a scratch account.json with a manual clock, and a
// loopback token service whose replies and timing a test sets. For tests only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/account/account_service.h"
#include "core/net/http_server.h"
#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

namespace zanvel::account::testing {

// 2026-01-01 in the account clock's ticks.
inline constexpr std::int64_t kStart = 134'117'856'000'000'000;

// Answers POST /v1/token with `reply` (status and body); holds each request until `release()`
// while `hold` is set.
class TokenService {
 public:
  explicit TokenService(runtime::Runtime& runtime) {
    auto started = net::HttpServer::start(runtime.executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
      return answer(request, writer);
    });
    server_ = std::move(*started);
  }

  std::string url() const { return server_->base_url() + "/v1/token"; }
  int requests() const { return requests_.load(); }
  std::string last_query() const {
    std::lock_guard lock(mutex_);
    return last_query_;
  }
  std::string last_body() const {
    std::lock_guard lock(mutex_);
    return last_body_;
  }
  void set_reply(unsigned status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  void hold() { held_.store(true); }
  void release() { held_.store(false); }
  // Requests that reached the service and wait to be released.
  int waiting() const { return waiting_.load(); }

 private:
  boost::asio::awaitable<void> answer(const net::Request& request, net::ResponseWriter& writer) {
    {
      std::lock_guard lock(mutex_);
      last_query_ = request.query;
      last_body_ = request.body;
    }
    ++requests_;
    ++waiting_;
    while (held_.load()) {
      boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(2));
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
    --waiting_;
    net::Response response;
    {
      std::lock_guard lock(mutex_);
      response.status = status_;
      response.body = body_;
    }
    co_await writer.send(std::move(response));
  }

  std::unique_ptr<net::HttpServer> server_;
  mutable std::mutex mutex_;
  unsigned status_ = 200;
  std::string body_;
  std::string last_query_, last_body_;
  std::atomic<int> requests_{0}, waiting_{0};
  std::atomic<bool> held_{false};
};

// A sealed client with no sealed service: every host gets the standard TLS check alone.
inline std::shared_ptr<cloud::SealedClient> plain_sealed_client() {
  return cloud::SealedClient::create({}, std::nullopt, cloud::TrustAnchors::system().value()).value();
}

struct ServiceSetup {
  std::filesystem::path home{};
  settings::OverrideMap settings{};
  std::string token_url = "http://127.0.0.1:9/v1/token";
  std::vector<std::string> attested_bases{};
  TestMode test_mode = TestMode::Off;
  std::shared_ptr<cloud::SealedClient> sealed{};
};

inline std::shared_ptr<AccountService> make_service(runtime::Runtime& runtime, ServiceSetup setup,
                                                    std::shared_ptr<ManualClock> clock) {
  auto store = settings::SettingsStore::open(setup.home, std::move(setup.settings));
  AccountParts parts;
  parts.credentials_path = setup.home / "account.json";
  parts.settings = std::move(*store);
  parts.token_endpoint = TokenEndpoint{setup.token_url, std::make_shared<http::Client>(runtime.executor())};
  parts.attested_bases = std::move(setup.attested_bases);
  parts.clock = std::move(clock);
  parts.sealed = setup.sealed ? setup.sealed : plain_sealed_client();
  parts.test_mode = setup.test_mode;
  return AccountService::open(std::move(parts));
}

}  // namespace zanvel::account::testing
