#include "platform/linux/atspi_helper/restart_gate.h"

#include <algorithm>

namespace zanvel::platform::atspi_helper {

std::optional<RestartGate::Clock::duration> RestartGate::wait_before_start(Clock::time_point now) const {
  if (quick_failures_ < kFreeRestarts) return std::nullopt;
  const std::size_t doublings = std::min<std::size_t>(quick_failures_ - kFreeRestarts, 6);
  const Clock::duration wait = std::min<Clock::duration>(kFirstWait * (1 << doublings), kLongestWait);
  const Clock::time_point allowed = last_end_ + wait;
  if (now >= allowed) return std::nullopt;
  return allowed - now;
}

void RestartGate::ended(Clock::time_point started, Clock::time_point now) {
  quick_failures_ = now - started < kSteadyLife ? quick_failures_ + 1 : 0;
  last_end_ = now;
}

}  // namespace zanvel::platform::atspi_helper
