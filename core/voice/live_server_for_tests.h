// For tests: a loopback live voice server on the test's runtime. Every accepted connection runs
// the test's script with its index; what the scripts read can be handed to the test through
// `received`. A fixture with the settings, the account and a factory pointing at it. Not for
// product code.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"
#include "core/voice/mock/mock_socket.h"
#include "core/voice/selftest_account.h"
#include "core/voice/session.h"

namespace zanvel::voice::testing {

namespace asio = boost::asio;
using Script = std::function<asio::awaitable<void>(int index, mock::PendingUpgrade pending)>;

inline constexpr std::string_view kTestIdentity = "test:u-7:someone@example.invalid";

class LiveServerFixture : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    listener_ = std::make_unique<asio::ip::tcp::acceptor>(
        runtime_->executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    base_url_ = "http://127.0.0.1:" + std::to_string(listener_->local_endpoint().port());
    auto store = settings::SettingsStore::open(
        scratch_.path(), {{"contextURL", base_url_}, {"contextTestIdentity", std::string(kTestIdentity)}});
    ASSERT_TRUE(store);
    settings_ = *store;
    ASSERT_TRUE(settings::set_trimmed(*settings_, "gatewayURL", base_url_));
    account_ = std::make_shared<SelftestAccount>(settings_);
    auto [tx, rx] = runtime::channel<nlohmann::json>(256);
    received_tx_.emplace(std::move(tx));
    received_.emplace(std::move(rx));
  }

  // The runtime stops first: the accept loop and the scripts use the listener and the channels.
  void TearDown() override {
    runtime_->shutdown();
    runtime::clock::resume();
    listener_.reset();
  }

  LiveSessionFactory factory() const { return LiveSessionFactory(account_, nullptr, runtime_->executor()); }

  // Accepts connections until the listener closes, each handled by `script`.
  void serve(Script script) {
    asio::co_spawn(runtime_->executor(), accept_loop(std::move(script)), asio::detached);
  }

  // A script that accepts the upgrade, sends setupComplete after the setup, then runs `then`.
  static Script ready_then(std::function<asio::awaitable<void>(int, mock::MockStream&)> then) {
    return [then](int index, mock::PendingUpgrade pending) -> asio::awaitable<void> {
      auto stream = co_await mock::accept_upgrade(std::move(pending));
      if (!stream || !co_await mock::read_json(**stream, "setup") ||
          !co_await mock::send_message(**stream, R"({"setupComplete":{}})")) {
        co_return;
      }
      co_await then(index, **stream);
    };
  }

  template <class T>
  T bounded(asio::awaitable<T> work) {
    auto result = runtime::testing::run_bounded(*runtime_, std::move(work), std::chrono::seconds(10));
    EXPECT_TRUE(result) << result.error();
    if constexpr (!std::is_void_v<T>) {
      return result ? std::move(*result) : T{};
    }
  }

  std::optional<LiveEvent> next(LiveSessionHandle& handle) { return bounded(handle.next_event()); }

  // Moves the paused clock once the runtime is idle (every timer armed).
  void advance(runtime::Clock::duration by) {
    ASSERT_TRUE(runtime::testing::settle(*runtime_));
    runtime::clock::advance(by);
  }

  // True when the connection count stays below `count` for a while of real time.
  bool stays_below(int count) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return connections_.load() < count;
  }

  bool reaches(int count) {
    return runtime::testing::eventually([&] { return connections_.load() >= count; }, std::chrono::seconds(10));
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<asio::ip::tcp::acceptor> listener_;
  std::string base_url_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<SelftestAccount> account_;
  std::atomic<int> connections_{0};
  // What the scripts report, in order.
  std::optional<runtime::Sender<nlohmann::json>> received_tx_;
  std::optional<runtime::Receiver<nlohmann::json>> received_;

  // Reads the next message of `stream` and hands it to the test; false at the end of the stream.
  asio::awaitable<bool> forward(mock::MockStream& stream) {
    const auto message = co_await mock::read_message(stream);
    nlohmann::json report;
    if (message.kind == mock::MockMessage::Kind::Text) {
      report = nlohmann::json::parse(message.payload, nullptr, false);
    } else if (message.kind == mock::MockMessage::Kind::Close) {
      report = {{"close", message.close_code ? nlohmann::json(*message.close_code) : nlohmann::json()}};
    } else {
      report = {{"end", true}};
    }
    co_await received_tx_->send(report);
    co_return message.kind == mock::MockMessage::Kind::Text;
  }

  // The next report of the scripts.
  nlohmann::json take() {
    auto report = bounded(received_->recv());
    return report ? *report : nlohmann::json();
  }

 private:
  asio::awaitable<void> accept_loop(Script script) {
    for (int index = 0;; ++index) {
      auto pending = co_await mock::read_upgrade(*listener_);
      if (!pending) {
        if (pending.error().kind == mock::LiveMockError::Kind::Io) {
          co_return;
        }
        continue;
      }
      ++connections_;
      asio::co_spawn(runtime_->executor(), script(index, std::move(*pending)), asio::detached);
    }
  }
};

}  // namespace zanvel::voice::testing
