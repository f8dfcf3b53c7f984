// A bounded multi-producer, single-consumer channel. send() waits while the buffer is full (its
// value is handed over in arrival order as room appears) and fails once the receiver is gone or
// closed the channel; recv() drains what is buffered and gives nullopt once every sender is gone;
// wait_until() waits for a value without taking it, at most until a deadline on the runtime clock.
// Senders are copyable, each copy counting as a sender; the receiver is move-only and closes the
// channel when dropped. Safe to use from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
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
struct ChannelState {
  // A parked sender's value, moved into the buffer when room appears.
  struct SendSlot {
    T* value = nullptr;
    bool* taken = nullptr;
  };

  explicit ChannelState(std::size_t capacity) : capacity(std::max<std::size_t>(capacity, 1)) {}

  // Buffers `value` when there is room and nobody queued before it. Caller holds the mutex.
  bool try_push(T& value) {
    if (buffer.size() >= capacity || !waiting_senders.empty()) {
      return false;
    }
    buffer.push_back(std::move(value));
    receivers.wake_one();
    return true;
  }

  // Moves parked senders' values into free room. Caller holds the mutex.
  void refill() {
    while (!closed && buffer.size() < capacity) {
      auto entry = waiting_senders.pop_claimed();
      if (!entry) {
        return;
      }
      buffer.push_back(std::move(*entry->extra.value));
      *entry->extra.taken = true;
      entry->op->finish({});
    }
  }

  std::optional<T> pop() {
    if (buffer.empty()) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(buffer.front()));
    buffer.pop_front();
    refill();
    return value;
  }

  void close() {
    closed = true;
    waiting_senders.wake_all();
    receivers.wake_all();
  }

  const std::size_t capacity;
  std::mutex mutex;
  std::deque<T> buffer;
  std::size_t senders = 1;
  bool closed = false;
  WaitQueue<> receivers;
  WaitQueue<SendSlot> waiting_senders;
};

}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    Sender copy(other);
    std::swap(state_, copy.state_);
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    Sender dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~Sender() { drop_sender(); }

  // Waits for room; fails with ChannelClosed when the receiver is gone or closed the channel
  // (then `value` is dropped).
  asio::awaitable<std::expected<void, ChannelClosed>> send(T value) const {
    return send_on(state_, std::move(value));
  }

  std::expected<void, TrySendError> try_send(T value) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return std::unexpected(TrySendError::Closed);
    }
    if (!state_->try_push(value)) {
      return std::unexpected(TrySendError::Full);
    }
    return {};
  }

  // As try_send, but a refused value comes back with the reason.
  std::expected<void, std::pair<TrySendError, T>> try_send_returning(T value) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return std::unexpected(std::pair{TrySendError::Closed, std::move(value)});
    }
    if (!state_->try_push(value)) {
      return std::unexpected(std::pair{TrySendError::Full, std::move(value)});
    }
    return {};
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  std::size_t capacity() const { return state_->capacity; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t capacity);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  static asio::awaitable<std::expected<void, ChannelClosed>> send_on(
      std::shared_ptr<detail::ChannelState<T>> state, T value) {
    bool taken = false;
    auto settle = [&] {
      if (state->closed) {
        return true;
      }
      taken = state->try_push(value);
      return taken;
    };
    bool settled;
    {
      std::lock_guard lock(state->mutex);
      settled = settle();
    }
    if (!settled) {
      co_await detail::park(state, state->mutex, state->waiting_senders, settle,
                            typename detail::ChannelState<T>::SendSlot{&value, &taken});
    }
    if (!taken) {
      co_return std::unexpected(ChannelClosed{});
    }
    co_return std::expected<void, ChannelClosed>{};
  }

  void add_sender() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }

  void drop_sender() {
    if (!state_) {
      return;
    }
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) {
      state_->receivers.wake_all();
    }
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver dropped(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop(); }

  // The next value; nullopt once every sender is gone (or the channel was closed) and the
  // buffer is empty.
  asio::awaitable<std::optional<T>> recv() { return recv_on(state_); }

  // Waits until a value is buffered or nothing more can arrive (true), or until the clock reaches
  // `deadline` (false, at once when it has passed). Takes nothing.
  asio::awaitable<bool> wait_until(Clock::time_point deadline) { return wait_on(state_, deadline); }

  std::optional<T> try_recv() {
    if (!state_) {
      return std::nullopt;
    }
    std::lock_guard lock(state_->mutex);
    return state_->pop();
  }

  // True once every sender is gone or the channel was closed: nothing more can arrive.
  bool is_closed() const {
    if (!state_) {
      return true;
    }
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 || state_->closed;
  }

  // Refuses further sends and wakes waiting senders; what is buffered can still be received.
  void close() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->close();
    }
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t capacity);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  static asio::awaitable<std::optional<T>> recv_on(std::shared_ptr<detail::ChannelState<T>> state) {
    if (!state) {
      co_return std::nullopt;
    }
    auto has_news = [&] {
      return !state->buffer.empty() || state->senders == 0 || state->closed;
    };
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (auto value = state->pop()) {
          co_return value;
        }
        if (state->senders == 0 || state->closed) {
          co_return std::nullopt;
        }
      }
      co_await detail::park(state, state->mutex, state->receivers, has_news);
    }
  }

  static asio::awaitable<bool> wait_on(std::shared_ptr<detail::ChannelState<T>> state, Clock::time_point deadline) {
    if (!state) {
      co_return true;
    }
    auto has_news = [&] { return !state->buffer.empty() || state->senders == 0 || state->closed; };
    co_await detail::park_until(state, state->mutex, state->receivers, has_news, deadline);
    std::lock_guard lock(state->mutex);
    co_return has_news();
  }

  // Values still buffered are destroyed outside the lock: they may hold senders of this channel.
  void drop() {
    if (!state_) {
      return;
    }
    std::deque<T> unread;
    {
      std::lock_guard lock(state_->mutex);
      state_->close();
      unread.swap(state_->buffer);
    }
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zanvel::runtime
