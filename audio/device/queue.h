// Bounded lock-free FIFO queues between the audio threads: any number of senders, one receiver.
// Sends never block (a full or closed queue refuses the item); the receiver may poll or wait
// with a deadline. The queue closes for the receiver when its last sender is gone, and for the
// senders when the receiver is gone. Every slot is allocated at construction, so the steady path
// allocates nothing. Senders and the receiver may live on any threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/device/wake.h"

namespace zanvel::audio {

namespace detail {

// Vyukov's bounded queue: each cell carries a sequence number that says whose turn it is. It
// needs two cells at least, so it keeps one more than the capacity and counts the items itself.
template <class T>
class QueueState {
 public:
  explicit QueueState(std::size_t capacity) : capacity_(capacity), cells_(capacity + 1) {
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }

  bool try_push(T value) {
    if (receiver_gone_.load(std::memory_order_acquire)) return false;
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      if (pos - head_.load(std::memory_order_acquire) >= capacity_) return false;  // full
      Cell& cell = cells_[pos % cells_.size()];
      std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      auto diff = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.value = std::move(value);
          cell.sequence.store(pos + 1, std::memory_order_release);
          bell_.ring();
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  std::optional<T> try_pop() {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    Cell& cell = cells_[pos % cells_.size()];
    if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return std::nullopt;
    std::optional<T> value(std::move(cell.value));
    cell.sequence.store(pos + cells_.size(), std::memory_order_release);
    head_.store(pos + 1, std::memory_order_release);
    return value;
  }

  bool senders_gone() const { return senders_.load(std::memory_order_acquire) == 0; }
  bool receiver_gone() const { return receiver_gone_.load(std::memory_order_acquire); }
  void add_sender() { senders_.fetch_add(1, std::memory_order_relaxed); }
  void drop_sender() {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) == 1) bell_.ring();
  }
  void drop_receiver() { receiver_gone_.store(true, std::memory_order_release); }
  WakeBell& bell() { return bell_; }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence;
    T value{};
  };

  const std::size_t capacity_;
  std::vector<Cell> cells_;
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::atomic<std::size_t> head_{0};  // moved by the receiver alone
  std::atomic<std::size_t> senders_{1};
  std::atomic<bool> receiver_gone_{false};
  WakeBell bell_;
};

}  // namespace detail

template <class T>
class QueueSender {
 public:
  explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}
  QueueSender(const QueueSender& other) : state_(other.state_) {
    if (state_) state_->add_sender();
  }
  QueueSender(QueueSender&&) noexcept = default;
  QueueSender& operator=(QueueSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~QueueSender() {
    if (state_) state_->drop_sender();
  }

  // False when the queue is full or its receiver is gone; the item is then dropped.
  bool try_send(T value) { return state_->try_push(std::move(value)); }
  bool receiver_gone() const { return state_->receiver_gone(); }

 private:
  std::shared_ptr<detail::QueueState<T>> state_;
};

enum class RecvStatus { Item, TimedOut, Closed };

template <class T>
class QueueReceiver {
 public:
  explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}
  QueueReceiver(QueueReceiver&&) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept {
    reset();
    state_ = std::move(other.state_);
    return *this;
  }
  ~QueueReceiver() { reset(); }

  std::optional<T> try_recv() { return state_->try_pop(); }

  // Waits for an item until `deadline_ns` on the steady clock (nullopt: no deadline). `out` is
  // set only for RecvStatus::Item. Items sent before the last sender left are still delivered.
  RecvStatus recv_until(std::optional<std::int64_t> deadline_ns, T& out) {
    for (;;) {
      std::uint32_t ticket = state_->bell().ticket();
      if (auto item = state_->try_pop()) {
        out = std::move(*item);
        return RecvStatus::Item;
      }
      if (state_->senders_gone()) {
        if (auto item = state_->try_pop()) {
          out = std::move(*item);
          return RecvStatus::Item;
        }
        return RecvStatus::Closed;
      }
      if (!state_->bell().wait(ticket, deadline_ns)) return RecvStatus::TimedOut;
    }
  }

 private:
  void reset() {
    if (state_) state_->drop_receiver();
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

// A queue of `capacity` items (at least one).
template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_queue(std::size_t capacity) {
  auto state = std::make_shared<detail::QueueState<T>>(capacity == 0 ? 1 : capacity);
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace zanvel::audio
