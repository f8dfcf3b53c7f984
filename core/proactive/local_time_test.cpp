#include "core/proactive/local_time.h"

#include <gtest/gtest.h>

namespace zanvel::proactive::time {
namespace {

Zone zone(std::string_view name) {
  auto found = zone_named(name);
  EXPECT_TRUE(found) << name;
  return found.value_or(nullptr);
}

TEST(LocalTime, ExactWallTimesInTwoZonesAcrossTheirClockChanges) {
  struct Case {
    std::string_view zone;
    std::string_view text;
    std::optional<std::int64_t> instant;
  } cases[] = {
      {"Europe/London", "2026-03-05 09:00", 1772701200},
      {"Europe/London", "2026-03-29 01:30", std::nullopt},  // skipped: clocks go 01:00 -> 02:00
      {"Europe/London", "2026-03-29 02:00", 1774746000},
      {"Europe/London", "2026-10-25 01:30", 1792888200},    // twice: the earlier, still BST
      {"America/New_York", "2026-03-08 02:30", std::nullopt},
      {"America/New_York", "2026-11-01 01:30", 1793511000},  // twice: the earlier, EDT
      {"America/New_York", "2026-07-04 12:00", 1783180800},
      {"Europe/London", "2026-3-5 9:00", std::nullopt},
      {"Europe/London", "2026-03-05 09:00 ", std::nullopt},
      {"Europe/London", "2026-03-05 09:00:00", std::nullopt},
      {"Europe/London", "2026-02-30 09:00", std::nullopt},
      {"Europe/London", "2026-03-05 24:00", std::nullopt},
      {"Europe/London", "2026-03-05T09:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_local_time(c.text, zone(c.zone)), c.instant) << c.zone << " " << c.text;
}

TEST(LocalTime, FormatsWithTheOffsetInForceAndCutsTowardZero) {
  EXPECT_EQ(format_local(1792888200.9, "%Y-%m-%d %H:%M:%S", zone("Europe/London")), "2026-10-25 01:30:00");
  EXPECT_EQ(format_local(1792888200 + 3600, "%Y-%m-%d %H:%M", zone("Europe/London")), "2026-10-25 01:30");
  EXPECT_EQ(format_local(1783180800, "%H:%M", zone("America/New_York")), "12:00");
  EXPECT_EQ(format_local(1e300, "%H:%M", zone("UTC")), "");
  EXPECT_EQ(format_local(std::nan(""), "%H:%M", zone("UTC")), "");
}

TEST(LocalTime, BriefTimes) {
  for (std::string_view good : {"00:00", "23:59", "08:45", "+7:05"}) EXPECT_TRUE(parse_hh_mm(good)) << good;
  for (std::string_view bad : {"7:05", "24:00", "12:60", "12-30", "12:3", "ab:cd", "-1:00", "12:+", "", "08:45 "}) {
    EXPECT_FALSE(parse_hh_mm(bad)) << bad;
  }
}

TEST(LocalTime, DayStepsKeepTheWallTimeAndLeaveAGapAtItsEnd) {
  const Zone london = zone("Europe/London");
  const double before_spring = static_cast<double>(*parse_local_time("2026-03-28 01:30", london));
  EXPECT_EQ(shift_local_days(before_spring, 1, london, Gap::Fail), std::nullopt);
  EXPECT_EQ(shift_local_days(before_spring, 1, london, Gap::AfterGap), 1774746000.0);  // 02:00 BST
  EXPECT_EQ(shift_local_days(before_spring, 2, london, Gap::Fail), *parse_local_time("2026-03-30 01:30", london));
  const double nine = static_cast<double>(*parse_local_time("2026-10-24 09:00", london)) + 0.5;
  EXPECT_EQ(shift_local_days(nine, 1, london, Gap::Fail), *parse_local_time("2026-10-25 09:00", london) + 0.5);
  EXPECT_EQ(local_days_between(nine, nine + 86400 * 3, london), 3);
}

}  // namespace
}  // namespace zanvel::proactive::time
