// The one clock that every timer of the product reads: steady, in nanoseconds. Tests can pause it
// process-wide, move it by hand (`clock::advance`) or let it jump to the next timer whenever a
// runtime has nothing left to run (auto-advance). Timers are driven by one clock thread
// ("zanvel-clock"), which also watches for idleness while auto-advance is on. Safe to call from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace zanvel::runtime {

class Runtime;

struct Clock {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;

  static time_point now();
};

Clock::time_point now();

enum class AutoAdvance { Off, On };

namespace clock {

// Freezes the clock. With AutoAdvance::On and no runtime given, the clock jumps ahead whenever
// every Runtime that exists is idle and a timer is pending; with a runtime, only that one is
// watched. Pausing a paused clock only changes the auto-advance setting.
void pause(AutoAdvance mode = AutoAdvance::Off);
void pause(AutoAdvance mode, const Runtime& runtime);

// Lets the clock run on from where it stands; auto-advance ends.
void resume();

// Moves the clock ahead by `by` and fires every timer that became due, in deadline order (ties
// in the order they were armed). The clock jumps in one step: a task woken here that sleeps
// again sleeps from the new time.
void advance(Clock::duration by);

bool is_paused();

}  // namespace clock

namespace detail {

// Something the clock fires once its deadline is reached. The bookkeeping fields belong to the
// clock and are guarded by its lock.
class TimerEntry {
 public:
  virtual ~TimerEntry() = default;
  // Called without the clock's lock, at most once per scheduling.
  virtual void fire() = 0;

 private:
  friend struct ClockAccess;
  Clock::time_point deadline_{};
  std::uint64_t sequence_ = 0;
  bool queued_ = false;
};

// Queues `entry` for `deadline`, moving it when queued already; a deadline that has passed
// fires it at once, Clock::time_point::max() means never (the entry is just taken off).
void schedule(const std::shared_ptr<TimerEntry>& entry, Clock::time_point deadline);

// Takes `entry` off the queue; false when it was not queued (fired or never scheduled).
bool unschedule(TimerEntry& entry);

// Returns once no entry is firing on another thread. An execution context that shuts down calls
// it, so that a handler which the clock claimed just before has been handed to the context while
// the context still exists.
void wait_for_firing();

// `from + by`, held at time_point::max() instead of overflowing.
Clock::time_point saturating_add(Clock::time_point from, Clock::duration by);

}  // namespace detail

}  // namespace zanvel::runtime
