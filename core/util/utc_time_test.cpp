#include "core/util/utc_time.h"

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

using namespace std::chrono_literals;

TEST(UtcTime, OnlyUtcTimesRead) {
  EXPECT_EQ(parse_utc_time("1970-01-02T00:00:01Z"), std::chrono::sys_seconds(86401s));
  EXPECT_EQ(parse_utc_time("1970-01-01T00:00:00.250Z"), std::chrono::sys_seconds(0s));
  EXPECT_EQ(parse_utc_time("2999-01-01T00:00:00Z"), std::chrono::sys_seconds(32472144000s));
  for (std::string_view refused : {"1970-01-01T00:00:00", "1970-01-01T00:00:00+00:00", "1970-13-01T00:00:00Z",
                                   "1970-02-30T00:00:00Z", "1970-01-01 00:00:00Z", "1970-01-01T00:00:00.Z", ""}) {
    EXPECT_FALSE(parse_utc_time(refused).has_value()) << refused;
  }
}

}  // namespace
}  // namespace zanvel::util
