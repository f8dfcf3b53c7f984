#include "core/chronicle/schedule.h"

#include <gtest/gtest.h>

namespace zanvel::chronicle {
namespace {

using std::chrono::seconds;

TEST(ChronicleSchedule, FailuresWaitLongerEachTimeAndASuccessResets) {
  ChronicleSchedule schedule;
  const auto t0 = std::chrono::steady_clock::time_point{} + seconds(1000);
  ASSERT_TRUE(schedule.due(t0));
  schedule.started(t0);
  EXPECT_FALSE(schedule.due(t0 + seconds(59)));
  schedule.finished(false, t0 + seconds(5));
  EXPECT_EQ(schedule.wait(), seconds(120));
  EXPECT_FALSE(schedule.due(t0 + seconds(124)));
  EXPECT_TRUE(schedule.due(t0 + seconds(125)));
  for (int i = 0; i < 10; ++i) schedule.finished(false, t0);
  EXPECT_EQ(schedule.wait(), seconds(3600));
  schedule.finished(true, t0);
  EXPECT_EQ(schedule.wait(), seconds(60));
  schedule.started(t0 + seconds(4000));
  EXPECT_TRUE(schedule.due(t0 + seconds(4060)));
}

}  // namespace
}  // namespace zanvel::chronicle
