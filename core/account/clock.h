// The account's wall clock: instants as signed 64-bit counts of 100-nanosecond ticks since
// 1601-01-01 UTC. The desktop app uses SystemClock; tests move a ManualClock by hand. Both are
// safe to call from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace zanvel::account {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start) : now_(start) {}
  std::int64_t now() const override { return now_.load(); }
  void advance_seconds(std::int64_t seconds) { now_.fetch_add(seconds * kTicksPerSecond); }

 private:
  std::atomic<std::int64_t> now_;
};

// `at` plus `seconds`, held at the largest tick count instead of overflowing.
std::int64_t add_seconds(std::int64_t at, double seconds);

}  // namespace zanvel::account
