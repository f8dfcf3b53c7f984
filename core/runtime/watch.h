// The latest value with a version: the sender replaces it (never blocking), receivers read a copy
// and wait for a newer version. Several sends between two waits make one change. Receivers are
// copyable (each copy remembers what it saw); the sender is move-only and its drop ends every
// wait. Safe to use from any thread; send_modify's function runs under the watch's lock and must
// not touch this watch.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/detail/park.h"
#include "core/runtime/errors.h"

namespace zanvel::runtime {

namespace detail {

template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool sender_alive = true;
  WaitQueue<> waiters;
};

}  // namespace detail

template <class T>
class WatchSender;
template <class T>
class WatchReceiver;

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial);

template <class T>
class WatchReceiver {
 public:

  // A copy of the current value; does not mark it seen.
  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A copy of the current value, marked seen.
  T borrow_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // The version of the current value: 0 for the initial one, one more for every send.
  std::uint64_t version() const {
    std::lock_guard lock(state_->mutex);
    return state_->version;
  }

  bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version > seen_;
  }

  // Waits for a version newer than the last one this receiver saw and marks it seen. A change
  // made before the sender went away is still reported; after that it fails with ChannelClosed.
  // The receiver must outlive the wait.
  asio::awaitable<std::expected<void, ChannelClosed>> changed() { return wait_changed(state_, &seen_); }

 private:
  friend class WatchSender<T>;
  friend std::pair<WatchSender<T>, WatchReceiver<T>> watch<T>(T initial);
  WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {}

  static asio::awaitable<std::expected<void, ChannelClosed>> wait_changed(
      std::shared_ptr<detail::WatchState<T>> state, std::uint64_t* seen) {
    auto has_news = [&] { return state->version > *seen || !state->sender_alive; };
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (state->version > *seen) {
          *seen = state->version;
          co_return std::expected<void, ChannelClosed>{};
        }
        if (!state->sender_alive) {
          co_return std::unexpected(ChannelClosed{});
        }
      }
      co_await detail::park(state, state->mutex, state->waiters, has_news);
    }
  }

  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_;
};

template <class T>
class WatchSender {
 public:
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    WatchSender dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  ~WatchSender() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
      state_->waiters.wake_all();
    }
  }

  // Replaces the value and bumps the version. The old value is destroyed outside the lock.
  void send(T value) {
    {
      std::lock_guard lock(state_->mutex);
      std::swap(state_->value, value);
      bump();
    }
  }

  // Edits the value in place under the lock, then bumps the version.
  template <class F>
  void send_modify(F&& modify) {
    std::lock_guard lock(state_->mutex);
    std::forward<F>(modify)(state_->value);
    bump();
  }

  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A receiver that has seen the current value.
  WatchReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return WatchReceiver<T>(state_, state_->version);
  }

 private:
  friend std::pair<WatchSender<T>, WatchReceiver<T>> watch<T>(T initial);
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  void bump() {
    ++state_->version;
    state_->waiters.wake_all();
  }

  std::shared_ptr<detail::WatchState<T>> state_;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial) {
  auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
  return {WatchSender<T>(state), WatchReceiver<T>(state, 0)};
}

}  // namespace zanvel::runtime
