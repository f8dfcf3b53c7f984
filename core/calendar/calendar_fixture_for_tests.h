// A calendar context for tests over a loopback Google stand-in (MockGoogle), plus a stub server
// whose one reply the test sets and whose requests it reads, a recording link opener, a settable
// clock and the user-turn cell.
#pragma once

#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "core/calendar/context.h"
#include "core/calendar/selftest_mock.h"
#include "core/connections/recording_opener.h"
#include "core/connections/services.h"
#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/runtime/testing.h"
#include "core/secrets/secret_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::calendar::testing {

using connections::RecordingOpener;

class CalendarFixture : public runtime::testing::RuntimeFixture {
 protected:
  struct Reply {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body = "{}";
  };
  struct Stub {
    std::mutex mutex;
    Reply reply;
    std::vector<net::Request> requests;
  };

  void SetUp() override {
    RuntimeFixture::SetUp();
    mock_ = mock::MockGoogle::start(runtime_->executor(), {});
    ASSERT_TRUE(mock_);
    auto handler = [stub = stub_](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      Reply reply;
      {
        const std::lock_guard lock(stub->mutex);
        stub->requests.push_back(request);
        reply = stub->reply;
      }
      net::Response response{reply.status, {}, std::move(reply.body)};
      if (!reply.content_type.empty()) response.headers.add("Content-Type", reply.content_type);
      (void)co_await writer.send(std::move(response));
    };
    auto stub = net::HttpServer::start(runtime_->executor(), std::move(handler));
    ASSERT_TRUE(stub);
    stub_server_ = std::move(*stub);
    secrets_ = secrets::SecretStore::open(scratch_.path(), secrets::StoreMode::Selftest);
    context_ = std::make_shared<CalendarContext>();
    context_->endpoints = mock_->endpoints();
    context_->secrets = secrets_;
    context_->last_user_turn = turns_;
    context_->clock = [this] {
      const std::lock_guard lock(clock_mutex_);
      return now_;
    };
    context_->browser = opener_;
    context_->http = std::make_shared<zanvel::http::Client>(runtime_->executor());
  }

  void TearDown() override {
    context_.reset();
    stub_server_.reset();
    mock_.reset();
  }

  // Points every endpoint of the context at the stub: the API base at "/api", the others at
  // "/token", "/revoke" and "/auth".
  void use_stub() {
    const std::string base = stub_server_->base_url();
    context_->endpoints = {base + "/api", base + "/token", base + "/revoke", base + "/auth"};
  }
  void stub_reply(Reply reply) {
    const std::lock_guard lock(stub_->mutex);
    stub_->reply = std::move(reply);
  }
  std::vector<net::Request> stub_requests() {
    const std::lock_guard lock(stub_->mutex);
    return stub_->requests;
  }
  template <class Change>
  void change_mock(Change change) {
    const std::lock_guard lock(mock_->shared()->mutex);
    change(mock_->shared()->state);
  }
  void store(std::string_view key, std::string_view value) { ASSERT_TRUE(secrets_->set(key, value)); }
  std::optional<std::string> stored(std::string_view key) {
    secrets_->reload();
    return secrets_->get(key);
  }
  // An account with a refresh token and its domain's client, whose minted token the mock takes.
  void connect(const std::string& account, const std::string& refresh) {
    store(kAccountsKey, (stored(kAccountsKey) ? *stored(kAccountsKey) + "," : std::string()) + account);
    store(secret_name(kRefreshPrefix, account), refresh);
    store(secret_name(kClientIdPrefix, domain_of(account)), "client-" + domain_of(account));
    change_mock([&](mock::MockGoogleState& state) { state.tokens[mock::minted_access_token(refresh)] = account; });
  }
  void set_now(std::chrono::system_clock::time_point when) {
    const std::lock_guard lock(clock_mutex_);
    now_ = when;
  }
  void advance(std::chrono::seconds by) {
    const std::lock_guard lock(clock_mutex_);
    now_ += by;
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return runtime::testing::run_or_throw(*runtime_, std::move(work));
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<Stub> stub_ = std::make_shared<Stub>();
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  std::shared_ptr<agent::CalendarTimeCell> turns_ = std::make_shared<agent::CalendarTimeCell>();
  std::mutex clock_mutex_;
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point{} + std::chrono::seconds(1'000'000);
  std::unique_ptr<mock::MockGoogle> mock_;
  std::unique_ptr<net::HttpServer> stub_server_;
  std::shared_ptr<secrets::SecretStore> secrets_;
  std::shared_ptr<CalendarContext> context_;
};

}  // namespace zanvel::calendar::testing
