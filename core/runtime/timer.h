// Sleeping, deadlines and a re-armable timer, all on the runtime's one Clock (so pausing and
// advancing it in tests moves every wait here). Every wait is an Asio operation: it resumes on
// the awaiting coroutine's executor and an abort of the task cancels it at once (the coroutine
// sees operation_aborted). Safe to call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/select.h"

namespace zanvel::runtime {

asio::awaitable<void> sleep_until(Clock::time_point deadline);
asio::awaitable<void> sleep_for(Clock::duration duration);

// `work`'s result, or TimedOut when `limit` passes first (then `work` is cancelled). An exception
// of `work` is rethrown.
template <class T>
asio::awaitable<std::expected<T, TimedOut>> timeout(Clock::duration limit, asio::awaitable<T> work) {
  auto outcome = co_await select(std::move(work), sleep_for(limit));
  if (outcome.index() == 1) {
    co_return std::unexpected(TimedOut{});
  }
  if constexpr (std::is_void_v<T>) {
    co_return std::expected<void, TimedOut>{};
  } else {
    co_return std::move(std::get<0>(outcome));
  }
}

enum class TimerWait {
  Expired,    // the expiry was reached
  Cancelled,  // cancel() was called while waiting
};

// A deadline that code re-arms: a waiter follows the expiry as it moves (re-arming does not
// wake it), and cancel() wakes every current waiter with TimerWait::Cancelled. A new Timer
// never expires until armed. Copies share one timer.
class Timer {
 public:
  Timer();
  explicit Timer(Clock::duration after);

  void expires_after(Clock::duration after);
  void expires_at(Clock::time_point deadline);
  // Clock::time_point::max() while unarmed.
  Clock::time_point expiry() const;

  asio::awaitable<TimerWait> async_wait();

  // Wakes the current waiters; returns how many there were. Later waits are not affected.
  std::size_t cancel();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zanvel::runtime
