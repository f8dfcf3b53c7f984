#include "app/selftest/overlay_points.h"

#include <gtest/gtest.h>

namespace zanvel::selftest::overlay {
namespace {

using island::HitRect;

const window::WindowMetrics kIsland{600, 0, 720, 680, 1};

TEST(OverlayPoints, TheInsidePointIsTheCentreOfTheLargestLaterRectangle) {
  EXPECT_EQ(inside_point({{0, 0, 10, 10}, {100, 20, 20, 5}, {200, 40, 5, 20}}).x, 202.5);
  const PagePoint p = inside_point({{250, 0, 220, 44}, {0, 0, 10, 10}});
  EXPECT_EQ(p.x, 360);
  EXPECT_EQ(p.y, 22);
}

TEST(OverlayPoints, TheTransparentPointKeepsItsDistanceOrFailsWithTheBestFound) {
  auto p = transparent_point({{250, 0, 220, 44}}, kIsland);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->x, 24);
  EXPECT_EQ(p->y, 656);

  struct Case {
    std::vector<HitRect> rects;
    window::WindowMetrics island;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 720, 680}}, kIsland, "no transparent point at least 40px from hit rects (best 0.0px)"},
      {{{0, 0, 1, 1}}, {0, 0, 48, 400, 1}, "island window too small for transparent sample point"},
      {{{0, 0, 1, 1}}, {0, 0, 400, 96, 2}, "island window too small for transparent sample point"},
  };
  for (const Case& c : cases) {
    auto failed = transparent_point(c.rects, c.island);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.error);
  }
}

TEST(OverlayPoints, PointsBecomeFractionsOfTheDisplayHoldingThem) {
  const desktop::Rect display{0, 0, 1920, 1080};
  auto f = to_display_fraction(display, {600, 0, 1440, 1360, 2}, {360, 22});
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->x, (600 + 720) / 1920.0);
  EXPECT_DOUBLE_EQ(f->y, 44 / 1080.0);
  EXPECT_EQ(to_display_fraction(display, kIsland, {1400, 0}).error(), "sample point (1.042, 0.000) is outside display");
  EXPECT_EQ(to_display_fraction({0, 0, 0, 10}, kIsland, {1, 1}).error(), "display has non-positive bounds");
}

TEST(OverlayPoints, SamplesReadInsideTheFrameOnly) {
  desktop::CapturedFrame frame;
  frame.pixel_width = 2;
  frame.pixel_height = 1;
  frame.pixels = {255, 0, 255, 255, 10, 20, 30, 255};
  EXPECT_EQ(*sample_pixel(frame, {0.99, 0.5}), (Pixel{10, 20, 30}));
  EXPECT_TRUE(is_fixture_magenta(*sample_pixel(frame, {0, 0})));
  frame.pixels.resize(6);
  EXPECT_EQ(sample_pixel(frame, {0.6, 0}).error(), "pixel (1,0) out of frame bounds");
  EXPECT_EQ(sample_pixel({}, {0, 0}).error(), "captured frame is empty");
  EXPECT_EQ(pixel_text({235, 20, 235}), "[235, 20, 235]");
}

}  // namespace
}  // namespace zanvel::selftest::overlay
