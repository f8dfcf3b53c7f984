// A glide clock for tests: time moves only when the code sleeps, so glides finish at once and
// their timing can be checked exactly. Not for sharing between threads.
#pragma once

#include <vector>

#include "core/input_tools/input_tools.h"

namespace zanvel::input_tools {

class FakeGlideClock : public GlideClock {
 public:
  TimePoint now() override { return now_; }
  void sleep_until(TimePoint when) override {
    sleeps.push_back(when);
    if (when > now_) now_ = when;
  }
  double elapsed_seconds() const {
    return std::chrono::duration<double>(now_ - TimePoint{}).count();
  }

  std::vector<TimePoint> sleeps;

 private:
  TimePoint now_{};
};

}  // namespace zanvel::input_tools
