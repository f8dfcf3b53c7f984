// Parking a coroutine on a wait queue: the building block of every waiting operation here. The
// owner of a queue guards it with its own mutex; `park` checks the owner's condition and queues
// the waiter under that mutex, so a wake-up between the check and the wait is never lost. A
// parked waiter resumes on its own executor, either woken (success) or cancelled through its
// cancellation slot (any cancellation type; the coroutine sees operation_aborted). `park_until`
// also resumes the waiter when the runtime's clock reaches a deadline.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/detail/pending_op.h"

namespace zanvel::runtime::detail {

using Waker = PendingOp<boost::system::error_code>;

struct NoExtra {};

// Waiters in arrival order, each with an `Extra` the owner keeps beside it. Not locked itself.
template <class Extra = NoExtra>
class WaitQueue {
 public:
  struct Entry {
    std::shared_ptr<Waker> op;
    Extra extra;
  };

  void push(Entry entry) { entries_.push_back(std::move(entry)); }

  void remove(const Waker* op) {
    std::erase_if(entries_, [op](const Entry& entry) { return entry.op.get() == op; });
  }

  // The first waiter whose claim succeeds, taken off the queue; the caller must finish it.
  std::optional<Entry> pop_claimed() {
    while (!entries_.empty()) {
      Entry entry = std::move(entries_.front());
      entries_.pop_front();
      if (entry.op->claim()) {
        return entry;
      }
    }
    return std::nullopt;
  }

  bool wake_one() {
    auto entry = pop_claimed();
    if (entry) {
      entry->op->finish({});
    }
    return entry.has_value();
  }

  void wake_all() {
    while (wake_one()) {
    }
  }

  bool empty() const { return entries_.empty(); }

 private:
  std::deque<Entry> entries_;
};

template <class Extra>
class ParkCancellation {
 public:
  ParkCancellation(std::weak_ptr<void> owner, std::mutex* mutex, WaitQueue<Extra>* queue,
                   std::weak_ptr<Waker> op)
      : owner_(std::move(owner)), mutex_(mutex), queue_(queue), op_(std::move(op)) {}

  void operator()(boost::asio::cancellation_type) {
    auto op = op_.lock();
    if (!op) {
      return;
    }
    if (auto owner = owner_.lock()) {
      std::lock_guard lock(*mutex_);
      queue_->remove(op.get());
    }
    if (op->claim()) {
      op->finish(boost::asio::error::operation_aborted);
    }
  }

 private:
  std::weak_ptr<void> owner_;
  std::mutex* mutex_;
  WaitQueue<Extra>* queue_;
  std::weak_ptr<Waker> op_;
};

// Waits on `queue` until woken, unless `ready()` already holds. `mutex` and `queue` belong to
// `owner`, which the caller keeps alive across the wait. The caller re-checks its condition
// after every wake-up.
template <class Extra = NoExtra, class Ready>
boost::asio::awaitable<void> park(std::weak_ptr<void> owner, std::mutex& mutex,
                                  WaitQueue<Extra>& queue, Ready ready, Extra extra = {}) {
  auto initiate = [owner = std::move(owner), &mutex, &queue, ready = std::move(ready),
                   extra = std::move(extra)](auto handler) mutable {
    auto slot = boost::asio::get_associated_cancellation_slot(handler);
    auto op = make_pending_op<boost::system::error_code>(std::move(handler));
    {
      std::lock_guard lock(mutex);
      if (!ready()) {
        if (slot.is_connected()) {
          slot.template emplace<ParkCancellation<Extra>>(owner, &mutex, &queue, op);
        }
        queue.push({op, std::move(extra)});
        return;
      }
    }
    if (op->claim()) {
      op->finish({});
    }
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), boost::asio::use_awaitable);
}

// The clock's side of `park_until`: at the deadline it takes the waiter off the queue and wakes
// it. Claiming under the owner's mutex means the queue never keeps a waiter the clock woke.
template <class Extra>
class ParkDeadline final : public TimerEntry {
 public:
  ParkDeadline(std::weak_ptr<void> owner, std::mutex* mutex, WaitQueue<Extra>* queue)
      : owner_(std::move(owner)), mutex_(mutex), queue_(queue) {}

  // Set once, before the entry is scheduled.
  void arm(std::weak_ptr<Waker> op) { op_ = std::move(op); }

  void fire() override {
    auto op = op_.lock();
    if (!op) {
      return;
    }
    bool won = false;
    if (auto owner = owner_.lock()) {
      std::lock_guard lock(*mutex_);
      queue_->remove(op.get());
      won = op->claim();
    } else {
      won = op->claim();
    }
    if (won) {
      op->finish({});
    }
  }

 private:
  std::weak_ptr<void> owner_;
  std::mutex* mutex_;
  WaitQueue<Extra>* queue_;
  std::weak_ptr<Waker> op_;
};

template <class Extra>
class ParkUntilCancellation {
 public:
  ParkUntilCancellation(ParkCancellation<Extra> park, std::weak_ptr<ParkDeadline<Extra>> deadline)
      : park_(std::move(park)), deadline_(std::move(deadline)) {}

  void operator()(boost::asio::cancellation_type type) {
    if (auto deadline = deadline_.lock()) {
      unschedule(*deadline);
    }
    park_(type);
  }

 private:
  ParkCancellation<Extra> park_;
  std::weak_ptr<ParkDeadline<Extra>> deadline_;
};

// Takes the deadline off the clock however the wait ends.
template <class Extra>
struct DeadlineRelease {
  std::shared_ptr<ParkDeadline<Extra>> deadline;
  ~DeadlineRelease() { unschedule(*deadline); }
};

// As `park`, but the waiter also resumes once the clock reaches `deadline` (at once when it has
// passed). The caller tells the two apart by re-checking its condition.
template <class Extra = NoExtra, class Ready>
boost::asio::awaitable<void> park_until(std::weak_ptr<void> owner, std::mutex& mutex,
                                        WaitQueue<Extra>& queue, Ready ready, Clock::time_point deadline,
                                        Extra extra = {}) {
  DeadlineRelease<Extra> release{std::make_shared<ParkDeadline<Extra>>(owner, &mutex, &queue)};
  auto initiate = [owner, &mutex, &queue, ready = std::move(ready), extra = std::move(extra), deadline,
                   timer = release.deadline](auto handler) mutable {
    // The waiter may resume on another thread, and this lambda go, once the queue holds it.
    auto entry = timer;
    const auto when = deadline;
    auto slot = boost::asio::get_associated_cancellation_slot(handler);
    auto op = make_pending_op<boost::system::error_code>(std::move(handler));
    entry->arm(op);
    if (slot.is_connected()) {
      slot.template emplace<ParkUntilCancellation<Extra>>(ParkCancellation<Extra>(owner, &mutex, &queue, op),
                                                          entry);
    }
    {
      std::unique_lock lock(mutex);
      if (ready()) {
        const bool won = op->claim();
        lock.unlock();
        if (won) {
          op->finish({});
        }
        return;
      }
      queue.push({op, std::move(extra)});
    }
    schedule(entry, when);
    if (op->is_claimed()) {
      unschedule(*entry);  // woken before the deadline was queued
    }
  };
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), boost::asio::use_awaitable);
}

}  // namespace zanvel::runtime::detail
