// What the calendar self-tests share: the check line ("<test>: ok <label>"), a settable clock
// and the user's yes (a turn saying "yes" one second on, then one more second).
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/agent/shared_services.h"
#include "core/calendar/context.h"

namespace zanvel::calendar::selftest {

class Checks {
 public:
  explicit Checks(std::string_view test) : test_(test) {}
  void check(bool passed, std::string_view label) {
    std::printf("%s: %s %.*s\n", test_.c_str(), passed ? "ok" : "FAILED", int(label.size()), label.data());
    std::fflush(stdout);
    ok_ = ok_ && passed;
  }
  bool ok() const { return ok_; }

 private:
  std::string test_;
  bool ok_ = true;
};

struct ManualClock {
  std::mutex mutex;
  std::chrono::system_clock::time_point now;

  std::chrono::system_clock::time_point advance(std::chrono::seconds by) {
    const std::lock_guard lock(mutex);
    now += by;
    return now;
  }
  Clock reader(std::shared_ptr<ManualClock> self) const {
    return [self] {
      const std::lock_guard lock(self->mutex);
      return self->now;
    };
  }
};

// The voice conversation's turn cell, the user not having spoken yet (at the epoch).
inline std::shared_ptr<agent::CalendarTimeCell> voice_turns() {
  auto turns = std::make_shared<agent::CalendarTimeCell>();
  turns->record({std::chrono::system_clock::time_point{}, "", std::string(agent::kVoiceConversation)});
  return turns;
}

inline void user_says_yes(ManualClock& clock, agent::CalendarTimeCell& turns) {
  turns.record({clock.advance(std::chrono::seconds(1)), "yes", std::string(agent::kVoiceConversation)});
  clock.advance(std::chrono::seconds(1));
}

}  // namespace zanvel::calendar::selftest
