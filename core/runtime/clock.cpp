#include "core/runtime/clock.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/runtime/runtime.h"

namespace zanvel::runtime {

namespace detail {

struct ClockAccess {
  static Clock::time_point& deadline(TimerEntry& entry) { return entry.deadline_; }
  static std::uint64_t& sequence(TimerEntry& entry) { return entry.sequence_; }
  static bool& queued(TimerEntry& entry) { return entry.queued_; }
};

}  // namespace detail

namespace {

using detail::ClockAccess;
using detail::TimerEntry;
using Key = std::pair<Clock::time_point, std::uint64_t>;
using Due = std::vector<std::shared_ptr<TimerEntry>>;

constexpr auto kIdlePollInterval = std::chrono::milliseconds(1);
constexpr int kIdlePollsBeforeAdvance = 2;

Clock::duration steady_now() {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The process-wide clock: virtual time, the timer queue and the thread that fires timers by
// real time (and, while paused with auto-advance, watches for idleness).
class ClockCore {
 public:
  ~ClockCore() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  Clock::time_point now() {
    std::lock_guard lock(mutex_);
    return now_locked();
  }

  void pause(AutoAdvance mode, std::weak_ptr<detail::ActivityCounter> bound, bool watch_all) {
    {
      std::lock_guard lock(mutex_);
      if (!paused_) {
        frozen_ = now_locked();
        paused_ = true;
      }
      auto_advance_ = mode;
      bound_ = std::move(bound);
      watch_all_ = watch_all;
      start_thread_locked();
    }
    changed_.notify_all();
  }

  void resume() {
    {
      std::lock_guard lock(mutex_);
      if (paused_) {
        offset_ = frozen_.time_since_epoch() - steady_now();
        paused_ = false;
      }
      auto_advance_ = AutoAdvance::Off;
    }
    changed_.notify_all();
  }

  void advance(Clock::duration by) {
    Due due;
    {
      std::lock_guard lock(mutex_);
      if (paused_) {
        frozen_ += by;
      } else {
        offset_ += by;
      }
      due = take_due_locked();
    }
    changed_.notify_all();
    fire(due);
  }

  bool is_paused() {
    std::lock_guard lock(mutex_);
    return paused_;
  }

  // The clock thread is woken only when the entry became the earliest: it sleeps until the
  // earliest deadline and finds later ones queued when it wakes.
  void schedule(const std::shared_ptr<TimerEntry>& entry, Clock::time_point deadline) {
    Due due;
    bool earliest = false;
    {
      std::lock_guard lock(mutex_);
      unschedule_locked(*entry);
      if (deadline == Clock::time_point::max()) {
        return;
      }
      if (deadline <= now_locked()) {
        due.push_back(entry);
      } else {
        ClockAccess::deadline(*entry) = deadline;
        ClockAccess::sequence(*entry) = next_sequence_++;
        ClockAccess::queued(*entry) = true;
        queue_.emplace(Key{deadline, ClockAccess::sequence(*entry)}, entry);
        earliest = queue_.begin()->second == entry;
        start_thread_locked();
      }
    }
    if (earliest) {
      changed_.notify_all();
    }
    fire(due);
  }

  bool unschedule(TimerEntry& entry) {
    std::lock_guard lock(mutex_);
    return unschedule_locked(entry);
  }

  // Waits out a batch of entries being fired now on another thread.
  void wait_for_firing() { std::lock_guard firing(firing_mutex_); }

 private:
  Clock::time_point now_locked() const {
    if (paused_) {
      return frozen_;
    }
    return Clock::time_point(steady_now() + offset_);
  }

  bool unschedule_locked(TimerEntry& entry) {
    if (!ClockAccess::queued(entry)) {
      return false;
    }
    queue_.erase(Key{ClockAccess::deadline(entry), ClockAccess::sequence(entry)});
    ClockAccess::queued(entry) = false;
    return true;
  }

  Due take_due_locked() {
    Due due;
    auto current = now_locked();
    while (!queue_.empty() && queue_.begin()->first.first <= current) {
      auto entry = std::move(queue_.begin()->second);
      queue_.erase(queue_.begin());
      ClockAccess::queued(*entry) = false;
      due.push_back(std::move(entry));
    }
    return due;
  }

  void fire(const Due& due) {
    if (due.empty()) {
      return;
    }
    std::lock_guard firing(firing_mutex_);
    for (const auto& entry : due) {
      entry->fire();
    }
  }


  void start_thread_locked() {
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
    }
  }

  bool watched_runtime_idle() const {
    if (watch_all_) {
      return detail::every_runtime_idle();
    }
    auto bound = bound_.lock();
    return !bound || bound->is_idle();
  }

  void run() {
    pthread_setname_np(pthread_self(), "zanvel-clock");
    // Fire timers when due, not up to the default 50 us of slack later.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_lock lock(mutex_);
    int idle_polls = 0;
    while (!stopping_) {
      Due due;
      if (paused_ && auto_advance_ == AutoAdvance::On) {
        changed_.wait_for(lock, kIdlePollInterval);
        idle_polls = (!queue_.empty() && watched_runtime_idle()) ? idle_polls + 1 : 0;
        if (paused_ && idle_polls >= kIdlePollsBeforeAdvance) {
          idle_polls = 0;
          frozen_ = queue_.begin()->first.first;
          due = take_due_locked();
        }
      } else if (paused_ || queue_.empty()) {
        idle_polls = 0;
        changed_.wait(lock);
      } else {
        auto real_deadline = queue_.begin()->first.first.time_since_epoch() - offset_;
        changed_.wait_until(lock, std::chrono::steady_clock::time_point(
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          real_deadline)));
        due = take_due_locked();
      }
      if (!due.empty()) {
        lock.unlock();
        fire(due);
        lock.lock();
      }
    }
  }

  std::mutex mutex_;
  // Held while entries fire, apart from mutex_ so that fired entries may schedule again. Recursive:
  // a fired entry's handler can end a context, which waits here on the same thread.
  std::recursive_mutex firing_mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  Clock::time_point frozen_{};
  Clock::duration offset_{0};
  AutoAdvance auto_advance_ = AutoAdvance::Off;
  std::weak_ptr<detail::ActivityCounter> bound_;
  bool watch_all_ = false;
  std::map<Key, std::shared_ptr<TimerEntry>> queue_;
  std::uint64_t next_sequence_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

ClockCore& core() {
  static ClockCore clock_core;
  return clock_core;
}

}  // namespace

Clock::time_point Clock::now() { return core().now(); }

Clock::time_point now() { return core().now(); }

namespace clock {

void pause(AutoAdvance mode) { core().pause(mode, {}, mode == AutoAdvance::On); }

void pause(AutoAdvance mode, const Runtime& runtime) { core().pause(mode, runtime.activity(), false); }

void resume() { core().resume(); }

void advance(Clock::duration by) { core().advance(by); }

bool is_paused() { return core().is_paused(); }

}  // namespace clock

namespace detail {

void schedule(const std::shared_ptr<TimerEntry>& entry, Clock::time_point deadline) {
  core().schedule(entry, deadline);
}

bool unschedule(TimerEntry& entry) { return core().unschedule(entry); }

void wait_for_firing() { core().wait_for_firing(); }

Clock::time_point saturating_add(Clock::time_point from, Clock::duration by) {
  if (by > Clock::duration::zero() && from > Clock::time_point::max() - by) {
    return Clock::time_point::max();
  }
  return from + by;
}

}  // namespace detail

}  // namespace zanvel::runtime
