#include "core/chronicle/schedule.h"

#include <algorithm>

namespace zanvel::chronicle {

void ChronicleSchedule::finished(bool passed, std::chrono::steady_clock::time_point now) {
  if (passed) {
    wait_ = kInterval;
    return;
  }
  wait_ = std::min(wait_ * 2, kLongestWait);
  next_ = std::max(next_, now + wait_);
}

}  // namespace zanvel::chronicle
