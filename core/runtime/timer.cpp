#include "core/runtime/timer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "core/runtime/detail/pending_op.h"

namespace zanvel::runtime {

namespace {

using detail::make_pending_op;
using SleepOp = detail::PendingOp<boost::system::error_code>;
using TimerOp = detail::PendingOp<boost::system::error_code, TimerWait>;

class SleepEntry final : public detail::TimerEntry {
 public:
  explicit SleepEntry(std::shared_ptr<SleepOp> op) : op_(std::move(op)) {}

  void fire() override {
    if (op_->claim()) {
      op_->finish({});
    }
  }

  void cancel() {
    detail::unschedule(*this);
    if (op_->claim()) {
      op_->finish(asio::error::operation_aborted);
    }
  }

 private:
  std::shared_ptr<SleepOp> op_;
};

class SleepCancellation {
 public:
  explicit SleepCancellation(std::weak_ptr<SleepEntry> entry) : entry_(std::move(entry)) {}

  void operator()(asio::cancellation_type) {
    if (auto entry = entry_.lock()) {
      entry->cancel();
    }
  }

 private:
  std::weak_ptr<SleepEntry> entry_;
};

class TimerWaitEntry final : public detail::TimerEntry {
 public:
  explicit TimerWaitEntry(std::shared_ptr<TimerOp> op) : op_(std::move(op)) {}

  void fire() override { finish({}, TimerWait::Expired); }

  bool finish(boost::system::error_code error, TimerWait outcome) {
    if (!op_->claim()) {
      return false;
    }
    op_->finish(error, outcome);
    return true;
  }

  bool is_done() const { return op_->is_claimed(); }

 private:
  std::shared_ptr<TimerOp> op_;
};

}  // namespace

struct Timer::State {
  std::mutex mutex;
  Clock::time_point expiry = Clock::time_point::max();
  std::vector<std::shared_ptr<TimerWaitEntry>> waiters;

  void forget_finished_locked() {
    std::erase_if(waiters, [](const auto& waiter) { return waiter->is_done(); });
  }
};

namespace {

class TimerWaitCancellation {
 public:
  TimerWaitCancellation(std::weak_ptr<Timer::State> state, std::weak_ptr<TimerWaitEntry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}

  void operator()(asio::cancellation_type) {
    auto entry = entry_.lock();
    if (!entry) {
      return;
    }
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->mutex);
      std::erase(state->waiters, entry);
    }
    detail::unschedule(*entry);
    entry->finish(asio::error::operation_aborted, TimerWait::Cancelled);
  }

 private:
  std::weak_ptr<Timer::State> state_;
  std::weak_ptr<TimerWaitEntry> entry_;
};

asio::awaitable<TimerWait> wait_on(std::shared_ptr<Timer::State> state) {
  auto initiate = [state](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto entry = std::make_shared<TimerWaitEntry>(
        make_pending_op<boost::system::error_code, TimerWait>(std::move(handler)));
    if (slot.is_connected()) {
      slot.template emplace<TimerWaitCancellation>(state, entry);
    }
    std::lock_guard lock(state->mutex);
    state->forget_finished_locked();
    state->waiters.push_back(entry);
    detail::schedule(entry, state->expiry);
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                          void(boost::system::error_code, TimerWait)>(std::move(initiate),
                                                                            asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> sleep_until(Clock::time_point deadline) {
  auto initiate = [deadline](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto entry = std::make_shared<SleepEntry>(make_pending_op<boost::system::error_code>(std::move(handler)));
    if (slot.is_connected()) {
      slot.template emplace<SleepCancellation>(entry);
    }
    detail::schedule(entry, deadline);
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), asio::use_awaitable);
}

asio::awaitable<void> sleep_for(Clock::duration duration) {
  return sleep_until(detail::saturating_add(now(), duration));
}

Timer::Timer() : state_(std::make_shared<State>()) {}

Timer::Timer(Clock::duration after) : Timer() { expires_after(after); }

void Timer::expires_after(Clock::duration after) {
  expires_at(detail::saturating_add(now(), after));
}

void Timer::expires_at(Clock::time_point deadline) {
  std::lock_guard lock(state_->mutex);
  state_->expiry = deadline;
  state_->forget_finished_locked();
  for (const auto& waiter : state_->waiters) {
    detail::schedule(waiter, deadline);
  }
}

Clock::time_point Timer::expiry() const {
  std::lock_guard lock(state_->mutex);
  return state_->expiry;
}

asio::awaitable<TimerWait> Timer::async_wait() { return wait_on(state_); }

std::size_t Timer::cancel() {
  std::lock_guard lock(state_->mutex);
  std::size_t woken = 0;
  for (const auto& waiter : state_->waiters) {
    detail::unschedule(*waiter);
    if (waiter->finish({}, TimerWait::Cancelled)) {
      ++woken;
    }
  }
  state_->waiters.clear();
  return woken;
}

}  // namespace zanvel::runtime
