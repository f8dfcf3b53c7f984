#include "core/screen/lasso.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/screen/stroke.h"

namespace zanvel::screen {
namespace {

std::optional<std::vector<StrokePoint>> record(const std::vector<StrokePoint>& points) {
  LassoStroke stroke;
  stroke.begin(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) stroke.extend(points[i]);
  return stroke.take();
}

TEST(LassoStroke, CountsFourPointsOfAtLeastFortyLength) {
  struct Case {
    const char* name;
    std::vector<StrokePoint> points;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"four points, exactly 40", {{0, 0}, {10, 0}, {20, 0}, {40, 0}}, true},
      {"four points, 39.9", {{0, 0}, {10, 0}, {20, 0}, {39.9, 0}}, false},
      {"three points, long", {{0, 0}, {500, 0}, {1000, 0}}, false},
      {"jitter of 2.83 steps", {{500, 500}, {502, 502}, {504, 500}, {506, 502}, {508, 500}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(record(c.points).has_value(), c.kept) << c.name;
}

TEST(LassoStroke, DropsPointsCloserThanTwo) {
  LassoStroke stroke;
  stroke.begin({0, 0});
  stroke.extend({0, 0});
  stroke.extend({1.99, 0});
  stroke.extend({2.0, 0});
  stroke.extend({20, 0});
  stroke.extend({40, 0});
  auto taken = stroke.take();
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 4u);
  EXPECT_DOUBLE_EQ((*taken)[1].x, 2.0);
  EXPECT_FALSE(stroke.take());
}

TEST(LassoStroke, ExtendWithoutBeginStartsItsOwnList) {
  LassoStroke stroke;
  for (double x : {0.0, 20.0, 40.0, 60.0}) stroke.extend({x, 0});
  EXPECT_TRUE(stroke.take());
}

TEST(LassoStroke, BeginEmptiesTheFinishedMarkSoCapturesCarryNone) {
  LassoStroke stroke;
  const auto now = std::chrono::steady_clock::now();
  const Bytes picture(std::size_t(100) * 100 * 4, 255);
  stroke.set_mark({{{0, 0}, {50, 50}}, now, {0, 0, 100, 100}, 1});
  ASSERT_TRUE(overlay_lasso(stroke, picture, 100, 100, 1, 80, now));
  stroke.begin({5, 5});
  EXPECT_FALSE(stroke.mark());
  EXPECT_FALSE(overlay_lasso(stroke, picture, 100, 100, 1, 80, now));
}

}  // namespace
}  // namespace zanvel::screen
