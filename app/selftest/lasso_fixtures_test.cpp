#include "app/selftest/lasso_fixtures.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/screen/stroke_length.h"

namespace zanvel::selftest::lasso {
namespace {

TEST(LassoFixtures, ArcConstantsFollowTheLowerHalfOfTheEllipse) {
  const auto points = arc();
  ASSERT_EQ(points.size(), 21u);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double angle = std::numbers::pi * double(k) / 20;
    EXPECT_NEAR(points[k].x, 600 + 150 * std::cos(angle), 1e-5) << k;
    EXPECT_NEAR(points[k].y, 400 + 100 * std::sin(angle), 1e-5) << k;
  }
  EXPECT_EQ(points[10].x, 600);
  EXPECT_EQ(points[10].y, 500);
}

TEST(LassoFixtures, LengthsOnEitherSideOfTheStrokeRule) {
  struct Case {
    const char* name;
    std::vector<screen::StrokePoint> points;
    std::size_t size;
    double length;
  };
  const std::vector<Case> cases = {
      {"ellipse, closed", ellipse(), 41, 792.46},
      {"line", line(), 21, 200},
      {"arc", arc(), 21, 396.23},
      {"jitter", jitter(), 5, 11.31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.points.size(), c.size) << c.name;
    EXPECT_NEAR(screen::path_length(c.points), c.length, 0.1) << c.name;
  }
  const auto ring = ellipse();
  EXPECT_EQ(ring.front().x, ring.back().x);
  EXPECT_EQ(ring.front().y, ring.back().y);
  EXPECT_TRUE(screen::selftest::stroke_long_enough(arc()));
  EXPECT_FALSE(screen::selftest::stroke_long_enough(jitter()));
}

TEST(LassoFixtures, ScaleIntoTheDisplay) {
  const desktop::Rect display{1920, 0, 1920, 1080};
  const auto low = scale_into({600, 500}, display);
  EXPECT_DOUBLE_EQ(low.x, 1920 + 900);
  EXPECT_DOUBLE_EQ(low.y, 675);
  const auto corner = scale_into({1280, 800}, {-100, -50, 640, 400});
  EXPECT_DOUBLE_EQ(corner.x, 540);
  EXPECT_DOUBLE_EQ(corner.y, 350);
}

TEST(LassoFixtures, LiveProbesFollowTheCaptureSize) {
  struct Case {
    std::uint32_t width, height;
    PixelAt arc, chord;
  };
  const std::vector<Case> cases = {
      {1920, 1080, {900, 675}, {900, 540}},
      {1280, 800, {600, 500}, {600, 400}},
      {1366, 768, {640, 480}, {640, 384}},
      {1, 1, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const LiveProbes probes = live_probes(c.width, c.height);
    EXPECT_EQ(probes.arc.x, c.arc.x) << c.width;
    EXPECT_EQ(probes.arc.y, c.arc.y) << c.width;
    EXPECT_EQ(probes.chord.x, c.chord.x) << c.width;
    EXPECT_EQ(probes.chord.y, c.chord.y) << c.width;
  }
}

TEST(LassoFixtures, SamplesReadInsideTheBufferOnly) {
  // 2 x 2 pixels; the last pixel's alpha byte is missing.
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const auto first = sample_at(rgba, 2, 0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(sample_text(first), "Some([1, 2, 3])");
  EXPECT_EQ(sample_text(sample_at(rgba, 2, 1, 1)), "Some([13, 14, 15])");
  EXPECT_EQ(sample_text(sample_at(rgba, 2, 0, 2)), "None");
  EXPECT_EQ(sample_text(sample_at(rgba, 2, 0xFFFFFFFFu, 0xFFFFFFFFu)), "None");
  EXPECT_EQ(sample_text(sample_at({}, 0, 0, 0)), "None");
}

}  // namespace
}  // namespace zanvel::selftest::lasso
