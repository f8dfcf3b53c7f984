// A broadcast channel with a fixed number of slots: every receiver gets every value sent after
// it subscribed. send() never blocks; a receiver that falls more than `capacity` values behind
// is told how many it lost (RecvError::Lagged) and then goes on with the oldest value still
// kept. Senders are copyable and share one channel; receivers are move-only. Safe to use from any
// thread; values are copied out to each receiver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/detail/park.h"
#include "core/runtime/errors.h"

namespace zanvel::runtime {

namespace detail {

template <class T>
struct BroadcastState {
  explicit BroadcastState(std::size_t capacity) : slots(std::max<std::size_t>(capacity, 1)) {}

  std::uint64_t oldest_kept() const {
    return tail > slots.size() ? tail - slots.size() : 0;
  }

  // The value at `next`, a lag report, Closed, or Empty when nothing is there yet. Caller holds
  // the mutex.
  std::expected<T, RecvError> take(std::uint64_t& next) {
    std::uint64_t oldest = oldest_kept();
    if (next < oldest) {
      RecvError lagged{RecvError::Lagged, oldest - next};
      next = oldest;
      return std::unexpected(lagged);
    }
    if (next < tail) {
      return *slots[next++ % slots.size()];
    }
    if (senders == 0) {
      return std::unexpected(RecvError{RecvError::Closed});
    }
    return std::unexpected(RecvError{RecvError::Empty});
  }

  std::mutex mutex;
  std::vector<std::optional<T>> slots;
  std::uint64_t tail = 0;  // position of the next value sent
  std::size_t senders = 1;
  std::size_t receivers = 0;
  WaitQueue<> waiters;
};

}  // namespace detail

template <class T>
class BroadcastSender;

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : state_(std::move(other.state_)), next_(other.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
    BroadcastReceiver dropped(std::move(*this));
    state_ = std::move(other.state_);
    next_ = other.next_;
    return *this;
  }
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      --state_->receivers;
    }
  }

  // The next value, Lagged, or Closed once every sender is gone and nothing is left. The
  // receiver must outlive the wait.
  asio::awaitable<std::expected<T, RecvError>> recv() { return recv_on(state_, &next_); }

  std::expected<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    return state_->take(next_);
  }

 private:
  friend class BroadcastSender<T>;
  BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> state, std::uint64_t next)
      : state_(std::move(state)), next_(next) {}

  static asio::awaitable<std::expected<T, RecvError>> recv_on(
      std::shared_ptr<detail::BroadcastState<T>> state, std::uint64_t* next) {
    auto has_news = [&] { return state->tail > *next || state->senders == 0; };
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        auto result = state->take(*next);
        if (result || result.error().kind != RecvError::Empty) {
          co_return result;
        }
      }
      co_await detail::park(state, state->mutex, state->waiters, has_news);
    }
  }

  std::shared_ptr<detail::BroadcastState<T>> state_;
  std::uint64_t next_;
};

template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::size_t capacity)
      : state_(std::make_shared<detail::BroadcastState<T>>(capacity)) {}
  BroadcastSender(const BroadcastSender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  BroadcastSender(BroadcastSender&&) noexcept = default;
  BroadcastSender& operator=(const BroadcastSender& other) {
    BroadcastSender copy(other);
    std::swap(state_, copy.state_);
    return *this;
  }
  BroadcastSender& operator=(BroadcastSender&& other) noexcept {
    BroadcastSender dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~BroadcastSender() {
    if (!state_) {
      return;
    }
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) {
      state_->waiters.wake_all();
    }
  }

  // Stores `value` for every current receiver and returns how many there are; with none the
  // value is dropped and 0 returned.
  std::size_t send(T value) {
    std::optional<T> overwritten;
    std::lock_guard lock(state_->mutex);
    if (state_->receivers == 0) {
      return 0;
    }
    auto& slot = state_->slots[state_->tail % state_->slots.size()];
    overwritten.swap(slot);
    slot.emplace(std::move(value));
    ++state_->tail;
    state_->waiters.wake_all();
    return state_->receivers;
  }

  // A receiver of the values sent from now on.
  BroadcastReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
    return BroadcastReceiver<T>(state_, state_->tail);
  }

  std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> state_;
};

}  // namespace zanvel::runtime
