// When the capture service may start the next chronicle job: 60 seconds after a job starts, and
// after a failed pass a growing wait (doubled each time, at most an hour) until a pass succeeds.
// Plain state of the capture loop; not for sharing between threads.
#pragma once

#include <chrono>

namespace zanvel::chronicle {

class ChronicleSchedule {
 public:
  static constexpr std::chrono::seconds kInterval{60};
  static constexpr std::chrono::seconds kLongestWait{3600};

  // Whether a job may start at `now`.
  bool due(std::chrono::steady_clock::time_point now) const { return now >= next_; }
  // A job started at `now`.
  void started(std::chrono::steady_clock::time_point now) { next_ = now + wait_; }
  // The job's pass finished (true) or failed (false) at `now`.
  void finished(bool passed, std::chrono::steady_clock::time_point now);

  std::chrono::seconds wait() const { return wait_; }

 private:
  std::chrono::steady_clock::time_point next_{};
  std::chrono::seconds wait_ = kInterval;
};

}  // namespace zanvel::chronicle
