// A GitHub context on a loopback stub API for tests: routes by target or path, every request
// recorded, a settable gh token source that counts its lookups, a recording link opener, a
// settable clock and the user-turn cell.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "core/connections/recording_opener.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/runtime/testing.h"
#include "core/secrets/secret_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::github::testing {

using connections::RecordingOpener;

class GitHubFixture : public runtime::testing::RuntimeFixture {
 protected:
  struct Route {
    unsigned status = 200;
    std::string body;
  };
  struct Stub {
    std::mutex mutex;
    std::map<std::string, Route> routes;  // by "target" or "path"
    std::vector<net::Request> requests;
  };
  struct GhSource {
    std::mutex mutex;
    std::optional<std::string> token;
    std::atomic<int> lookups{0};
  };

  static Route not_found() { return Route{404, R"({"message":"Not Found"})"}; }
  static net::Response json_reply(Route route) {
    return net::Response{route.status, {{"Content-Type", "application/json"}}, std::move(route.body)};
  }

  void SetUp() override {
    RuntimeFixture::SetUp();
    auto handler = [stub = stub_](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      Route route = not_found();
      {
        const std::lock_guard lock(stub->mutex);
        stub->requests.push_back(request);
        if (auto found = stub->routes.find(request.target); found != stub->routes.end()) {
          route = found->second;
        } else if (auto by_path = stub->routes.find(request.path); by_path != stub->routes.end()) {
          route = by_path->second;
        }
      }
      (void)co_await writer.send(json_reply(std::move(route)));
    };
    auto server = net::HttpServer::start(runtime_->executor(), std::move(handler));
    ASSERT_TRUE(server);
    server_ = std::move(*server);
    client_ = std::make_shared<zanvel::http::Client>(runtime_->executor());
    secrets_ = secrets::SecretStore::open(scratch_.path(), secrets::StoreMode::Selftest);
    context_ = std::make_shared<GitHubContext>();
    context_->api_base = server_->base_url();
    context_->secrets = secrets_;
    context_->last_user_turn = turns_;
    context_->clock = [this] {
      const std::lock_guard lock(clock_mutex_);
      return now_;
    };
    context_->browser = opener_;
    context_->http = client_;
    context_->gh = [gh = gh_]() -> boost::asio::awaitable<std::optional<std::string>> {
      ++gh->lookups;
      const std::lock_guard lock(gh->mutex);
      co_return gh->token;
    };
  }

  void TearDown() override {
    context_.reset();
    client_.reset();
    server_.reset();
  }

  void route(std::string target, unsigned status, std::string body) {
    const std::lock_guard lock(stub_->mutex);
    stub_->routes[std::move(target)] = Route{status, std::move(body)};
  }
  std::vector<net::Request> requests() {
    const std::lock_guard lock(stub_->mutex);
    return stub_->requests;
  }
  void clear_requests() {
    const std::lock_guard lock(stub_->mutex);
    stub_->requests.clear();
  }
  void save_token(std::string_view token) { ASSERT_TRUE(secrets_->set(kTokenSecret, token)); }
  void gh_token(std::optional<std::string> token) {
    const std::lock_guard lock(gh_->mutex);
    gh_->token = std::move(token);
  }
  void set_now(std::chrono::system_clock::time_point when) {
    const std::lock_guard lock(clock_mutex_);
    now_ = when;
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return runtime::testing::run_or_throw(*runtime_, std::move(work));
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<Stub> stub_ = std::make_shared<Stub>();
  std::shared_ptr<GhSource> gh_ = std::make_shared<GhSource>();
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  std::shared_ptr<agent::CalendarTimeCell> turns_ = std::make_shared<agent::CalendarTimeCell>();
  std::mutex clock_mutex_;
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point{} + std::chrono::seconds(1'000'000);
  std::unique_ptr<net::HttpServer> server_;
  std::shared_ptr<zanvel::http::Client> client_;
  std::shared_ptr<secrets::SecretStore> secrets_;
  std::shared_ptr<GitHubContext> context_;
};

}  // namespace zanvel::github::testing
