#include "core/account/clock.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace zanvel::account {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochGapSeconds = 11'644'473'600;

}  // namespace

std::int64_t SystemClock::now() const {
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(since_1970);
  return ticks.count() + kEpochGapSeconds * kTicksPerSecond;
}

std::int64_t add_seconds(std::int64_t at, double seconds) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  double ticks = std::floor(seconds * static_cast<double>(kTicksPerSecond));
  if (!(ticks < static_cast<double>(kMax - at))) {
    return kMax;
  }
  return at + static_cast<std::int64_t>(ticks);
}

}  // namespace zanvel::account
