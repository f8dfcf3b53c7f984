#include "platform/linux/atspi_helper/restart_gate.h"

#include <gtest/gtest.h>

namespace zanvel::platform::atspi_helper {
namespace {

using namespace std::chrono_literals;
using Clock = RestartGate::Clock;

TEST(RestartGate, QuickFailuresWaitLongerEachTimeUpToTheCap) {
  struct Case {
    std::size_t quick_failures;
    std::optional<Clock::duration> wait_right_after;
  };
  const Case cases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, 1s},  {4, 2s},
                        {5, 4s},           {8, 32s},          {9, 60s},          {20, 60s}};
  for (const Case& c : cases) {
    RestartGate gate;
    Clock::time_point now{};
    for (std::size_t i = 0; i < c.quick_failures; ++i) {
      now += 1h;  // each waited out before the next start
      gate.ended(now - 1s, now);
    }
    EXPECT_EQ(gate.quick_failures(), c.quick_failures);
    EXPECT_EQ(gate.wait_before_start(now), c.wait_right_after) << c.quick_failures;
    if (c.wait_right_after) {
      EXPECT_EQ(gate.wait_before_start(now + *c.wait_right_after - 1s), 1s) << c.quick_failures;
      EXPECT_EQ(gate.wait_before_start(now + *c.wait_right_after), std::nullopt) << c.quick_failures;
    }
  }
}

TEST(RestartGate, AHelperThatRanAWhileClearsTheCount) {
  RestartGate gate;
  Clock::time_point now{};
  for (int i = 0; i < 5; ++i) gate.ended(now, now + 1s);
  now += 1s;
  ASSERT_TRUE(gate.wait_before_start(now));
  gate.ended(now, now + RestartGate::kSteadyLife);
  EXPECT_EQ(gate.quick_failures(), 0u);
  EXPECT_EQ(gate.wait_before_start(now + RestartGate::kSteadyLife), std::nullopt);
}

}  // namespace
}  // namespace zanvel::platform::atspi_helper
