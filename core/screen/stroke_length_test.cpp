#include "core/screen/stroke_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zanvel::screen::selftest {
namespace {

TEST(StrokeLongEnough, PathOfAtLeastForty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = std::numeric_limits<double>::max() / 2;
  struct Case {
    const char* name;
    std::vector<StrokePoint> points;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"exactly 40 over a corner", {{0, 0}, {30, 0}, {30, 10}}, true},
      {"39 straight", {{0, 0}, {39, 0}}, false},
      {"one point", {{0, 0}}, false},
      {"no points", {}, false},
      {"not a number", {{0, 0}, {nan, 0}, {100, 0}}, false},
      {"large values do not overflow", {{0, 0}, {huge, huge}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_long_enough(c.points), c.expected) << c.name;
}

}  // namespace
}  // namespace zanvel::screen::selftest
