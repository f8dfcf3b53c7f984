// The clock that paces the extensions' background ticks: the monotonic clock in the app, a
// manual one in tests (its time is `millis`, which the test moves). Safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zanvel::plugins {

class ManagerClock {
 public:
  virtual ~ManagerClock() = default;
  virtual std::chrono::milliseconds now() const = 0;
};

class MonotonicClock final : public ManagerClock {
 public:
  std::chrono::milliseconds now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

class ManualClock final : public ManagerClock {
 public:
  std::atomic<std::uint64_t> millis{0};

  std::chrono::milliseconds now() const override {
    return std::chrono::milliseconds(static_cast<std::int64_t>(millis.load()));
  }
  // Moves the time on, stopping at the largest value.
  void advance(std::uint64_t by) {
    std::uint64_t current = millis.load();
    std::uint64_t next;
    do {
      next = current > UINT64_MAX - by ? UINT64_MAX : current + by;
    } while (!millis.compare_exchange_weak(current, next));
  }
};

}  // namespace zanvel::plugins
