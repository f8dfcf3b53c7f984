#include "platform/linux/screen/monitors.h"

#include <gtest/gtest.h>

namespace zanvel::platform::screen {
namespace {

TEST(Fnv1a, StandardVectors) {
  EXPECT_EQ(fnv1a(""), 2166136261u);
  EXPECT_EQ(fnv1a("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a("foobar"), 0xbf9cf968u);
}

TEST(MonitorLayout, IdsOrderAndOrigin) {
  auto layout = layout_of({{"HDMI-1", 0, 0, 1920, 1080, false}, {"DP-1", 1920, 0, 2560, 1440, true}});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->origin_x, 1920);
  ASSERT_EQ(layout->monitors.size(), 2u);
  EXPECT_LT(layout->monitors[0].display.id, layout->monitors[1].display.id) << "ascending id";
  for (const Monitor& m : layout->monitors) {
    EXPECT_EQ(m.display.id, fnv1a(m.display.name));
    if (m.display.name == "HDMI-1") {
      EXPECT_EQ(m.display.rect, (desktop::Rect{-1920, 0, 1920, 1080}));
    }
    if (m.display.name == "DP-1") {
      EXPECT_EQ(m.display.rect, (desktop::Rect{0, 0, 2560, 1440}));
    }
  }
  auto no_primary = layout_of({{"A", 100, 50, 10, 10, false}});
  EXPECT_EQ(no_primary->monitors[0].display.rect, (desktop::Rect{100, 50, 10, 10}))
      << "without a primary monitor the root origin stays";
}

TEST(MonitorLayout, Failures) {
  EXPECT_EQ(layout_of({}).error().message(),
            "screen is not available here: no monitors in this desktop session");
  EXPECT_EQ(layout_of({{"A", 0, 0, 1, 1, true}, {"A", 1, 0, 1, 1, false}}).error().message(),
            "enumerate displays failed: display ID collision");
}

TEST(MonitorLayout, NearestMonitor) {
  auto layout = layout_of({{"L", 0, 0, 100, 100, true}, {"R", 100, 0, 100, 100, false}});
  EXPECT_EQ(nearest_monitor(*layout, 150, 50)->display.name, "R");
  EXPECT_EQ(nearest_monitor(*layout, -40, 500)->display.name, "L");
  EXPECT_EQ(nearest_monitor(*layout, 400, -3)->display.name, "R");
}

}  // namespace
}  // namespace zanvel::platform::screen
