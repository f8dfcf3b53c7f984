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
    auto started = net::HttpServer::start(runtime.executor(), [state = state_](const net::Request& request, net::ResponseWriter& writer) {
      return answer(state, request, writer);
    });
    server_ = std::move(*started);
  }

  std::string url() const { return server_->base_url() + "/v1/token"; }
  int requests() const { return state_->requests.load(); }
  std::string last_query() const {
    std::lock_guard lock(state_->mutex);
    return state_->last_query;
  }
  std::string last_body() const {
    std::lock_guard lock(state_->mutex);
    return state_->last_body;
  }
  void set_reply(unsigned status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->status = status;
    state_->body = std::move(body);
  }
  void hold() { state_->held.store(true); }
  void release() { state_->held.store(false); }
  // Requests that reached the service and wait to be released.
  int waiting() const { return state_->waiting.load(); }
  // How often the held requests have looked at the hold, readable after the service is gone
  // without keeping their state alive: -1 once no request holds it.
  std::function<int()> looks_while_held() const {
    return [state = std::weak_ptr<State>(state_)] {
      const auto held = state.lock();
      return held ? held->looks.load() : -1;
    };
  }

 private:
  // Shared with the requests in hand, which may outlive the service while held.
  struct State {
    std::mutex mutex;
    unsigned status = 200;            // guarded by mutex
    std::string body;                 // guarded by mutex
    std::string last_query, last_body;  // guarded by mutex
    std::atomic<int> requests{0}, waiting{0}, looks{0};
    std::atomic<bool> held{false};
  };

  static boost::asio::awaitable<void> answer(std::shared_ptr<State> state, const net::Request& request,
                                             net::ResponseWriter& writer) {
    {
      std::lock_guard lock(state->mutex);
      state->last_query = request.query;
      state->last_body = request.body;
    }
    ++state->requests;
    ++state->waiting;
    while (state->held.load()) {
      ++state->looks;
      boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(2));
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
    --state->waiting;
    net::Response response;
    {
      std::lock_guard lock(state->mutex);
      response.status = state->status;
      response.body = state->body;
    }
    co_await writer.send(std::move(response));
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<net::HttpServer> server_;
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
