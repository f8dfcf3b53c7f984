// A single value from one sender to one receiver. The receiver awaits it in a coroutine
// (receive) or blocks a plain thread on it (wait, wait_for, which use real time, not the
// runtime's clock). Dropping an unsent sender closes the oneshot. Both ends are move-only; safe
// to use from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/detail/park.h"
#include "core/runtime/errors.h"

namespace zanvel::runtime {

namespace detail {

template <class T>
struct OneshotState {
  // The value, ChannelClosed once the sender is gone without one, nullopt while undecided.
  // Caller holds the mutex.
  std::optional<std::expected<T, ChannelClosed>> take() {
    if (value) {
      std::optional<std::expected<T, ChannelClosed>> taken(std::move(*value));
      value.reset();
      return taken;
    }
    if (!sender_alive) {
      return std::expected<T, ChannelClosed>(std::unexpected(ChannelClosed{}));
    }
    return std::nullopt;
  }

  void settle() {
    sender_alive = false;
    waiters.wake_all();
    settled.notify_all();
  }

  std::mutex mutex;
  std::condition_variable settled;
  std::optional<T> value;
  bool sender_alive = true;
  bool receiver_alive = true;
  WaitQueue<> waiters;
};

}  // namespace detail

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    OneshotSender dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->settle();
    }
  }

  // Hands `value` over; false when the receiver is gone or a value was sent already.
  bool send(T value) {
    if (!state_) {
      return false;
    }
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    if (!state->receiver_alive) {
      state->settle();
      return false;
    }
    state->value.emplace(std::move(value));
    state->settle();
    return true;
  }

  bool is_closed() const {
    if (!state_) {
      return true;
    }
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    OneshotReceiver dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
    }
  }

  // The value, or ChannelClosed when the sender went away without one (or it was taken).
  asio::awaitable<std::expected<T, ChannelClosed>> receive() { return receive_on(state_); }

  // Blocks this (non-runtime) thread until the value or the close.
  std::expected<T, ChannelClosed> wait() {
    std::unique_lock lock(state_->mutex);
    state_->settled.wait(lock, [&] { return !state_->sender_alive; });
    return *state_->take();
  }

  // Like wait, but gives nullopt when `limit` of real time passes first.
  std::optional<std::expected<T, ChannelClosed>> wait_for(std::chrono::nanoseconds limit) {
    std::unique_lock lock(state_->mutex);
    if (!state_->settled.wait_for(lock, limit, [&] { return !state_->sender_alive; })) {
      return std::nullopt;
    }
    return state_->take();
  }

  std::optional<std::expected<T, ChannelClosed>> try_receive() {
    std::lock_guard lock(state_->mutex);
    return state_->take();
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  static asio::awaitable<std::expected<T, ChannelClosed>> receive_on(
      std::shared_ptr<detail::OneshotState<T>> state) {
    auto settled = [&] { return !state->sender_alive; };
    {
      std::lock_guard lock(state->mutex);
      if (auto result = state->take()) {
        co_return std::move(*result);
      }
    }
    co_await detail::park(state, state->mutex, state->waiters, settled);
    std::lock_guard lock(state->mutex);
    co_return std::move(*state->take());
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace zanvel::runtime
