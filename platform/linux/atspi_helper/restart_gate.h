// When a new accessibility helper may start. A helper that ends soon after its start counts as
// a quick failure; after a few in a row each next start waits longer (doubling, capped), so
// that a helper that cannot run is not started again and again. One that ran for a while
// clears the count. Not thread-safe: the client holds its lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace zanvel::platform::atspi_helper {

class RestartGate {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kFreeRestarts = 3;
  static constexpr std::chrono::seconds kSteadyLife{30};
  static constexpr std::chrono::seconds kFirstWait{1};
  static constexpr std::chrono::seconds kLongestWait{60};

  // None when a start may happen at `now`; else how long until it may.
  std::optional<Clock::duration> wait_before_start(Clock::time_point now) const;
  // A helper started at `started` ended (or could not start) at `now`.
  void ended(Clock::time_point started, Clock::time_point now);
  std::size_t quick_failures() const { return quick_failures_; }

 private:
  std::size_t quick_failures_ = 0;
  Clock::time_point last_end_{};
};

}  // namespace zanvel::platform::atspi_helper
