#include "app/island/placement.h"

#include <gtest/gtest.h>

#include "app/island/displays.h"
#include "core/util/test_scratch.h"

namespace zanvel::island {
namespace {

// A 150 % primary beside a 100 % secondary without a name.
MonitorList two_monitors() {
  return {{{"eDP-1", {0, 0, 2880, 1800}, {0, 0, 2880, 1740}, 1.5},
           {"", {2880, 0, 1920, 1080}, {2880, 40, 1920, 1040}, 1.0}},
          0};
}

TEST(Displays, MixedScalesDivideEveryOriginByThePrimarysScale) {
  const auto displays = build_displays(two_monitors());
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].id, "eDP-1");
  EXPECT_EQ(displays[1].id, "monitor-1");
  EXPECT_DOUBLE_EQ(displays[0].frame.width, 1920);
  EXPECT_DOUBLE_EQ(displays[1].frame.x, 1920);
  EXPECT_DOUBLE_EQ(displays[1].work.y, 40);
  EXPECT_DOUBLE_EQ(displays[1].work.height, 1040);
  EXPECT_TRUE(displays[0].primary);
  EXPECT_FALSE(displays[1].primary);
  EXPECT_EQ(to_json(displays[0]).dump(),
            R"({"id":"eDP-1","frame":{"x":0.0,"y":0.0,"width":1920.0,"height":1200.0},)"
            R"("work":{"x":0.0,"y":0.0,"width":1920.0,"height":1160.0},"scale":1.5,"primary":true})");
}

TEST(Displays, OneScaleDividesEachOriginByItsOwnAndNoMonitorsGiveTheSyntheticOne) {
  const auto same = build_displays({{{"a", {0, 0, 2000, 1000}, {0, 0, 2000, 1000}, 2.0},
                                     {"b", {2000, 0, 2000, 1000}, {2000, 0, 2000, 1000}, 2.0}},
                                    1});
  EXPECT_DOUBLE_EQ(same[1].frame.x, 1000);
  EXPECT_FALSE(same[0].primary);
  EXPECT_TRUE(same[1].primary);
  const auto unmarked = build_displays({{{"a", {0, 0, 800, 600}, {0, 0, 800, 600}, 1.0},
                                         {"b", {800, 0, 800, 600}, {800, 0, 800, 600}, 1.0}},
                                        std::nullopt});
  EXPECT_TRUE(unmarked[0].primary);
  EXPECT_FALSE(unmarked[1].primary);
  const auto none = build_displays({});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].id, "primary");
  EXPECT_DOUBLE_EQ(none[0].work.height, 852);
}

TEST(Displays, PointsGoToTheNearestDisplayInItsLogicalPixels) {
  const auto displays = build_displays(two_monitors());
  const auto inside = locate_point(3000, 100, displays);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->screen_id, "monitor-1");
  EXPECT_DOUBLE_EQ(inside->x, 2040);
  const auto beyond = locate_point(-50, 300, displays);
  EXPECT_EQ(beyond->screen_id, "eDP-1");
  EXPECT_DOUBLE_EQ(beyond->y, 200);
  EXPECT_FALSE(locate_point(0, 0, {}));
  EXPECT_EQ(choose_display(displays, "gone")->id, "eDP-1");
}

TEST(Placement, NormalisationTable) {
  const auto displays = build_displays(two_monitors());
  struct Case {
    const char* edge;
    double fraction;
    const char* screen;
    IslandEdge want_edge;
    double want_fraction;
    const char* want_screen;
  };
  const Case cases[] = {
      {"left", 0.3, "monitor-1", IslandEdge::Left, 0.3, "monitor-1"},
      {"right", 5, "eDP-1", IslandEdge::Right, 0.92, "eDP-1"},
      {"top", -1, "gone", IslandEdge::Top, 0.08, "eDP-1"},
      {"top", std::nan(""), "eDP-1", IslandEdge::Top, 0.5, "eDP-1"},
      {"notch", 0.2, "eDP-1", IslandEdge::Top, 0.5, "eDP-1"},
      {"bottom", 0.3, "eDP-1", IslandEdge::Left, 0.92, "eDP-1"},
      {"bottom", 0.7, "eDP-1", IslandEdge::Right, 0.92, "eDP-1"},
      {"Left", 0.3, "eDP-1", IslandEdge::Top, 0.5, "eDP-1"},
  };
  for (const Case& c : cases) {
    const DropPlacement p = normalize_placement(c.edge, c.fraction, c.screen, displays);
    EXPECT_EQ(p.edge, c.want_edge) << c.edge;
    EXPECT_DOUBLE_EQ(p.fraction, c.want_fraction) << c.edge;
    EXPECT_EQ(p.screen_id, c.want_screen) << c.edge;
  }
  EXPECT_EQ(normalize_placement("top", 0.5, "kept", {}).screen_id, "kept");
}

TEST(Placement, LoadingReadsTheStoredTextLoosely) {
  const auto displays = build_displays(two_monitors());
  struct Case {
    nlohmann::json stored;
    const char* written;
  };
  const Case cases[] = {
      {nullptr, R"({"edge":"top","fraction":0.5,"screenID":"eDP-1"})"},
      {"not json", R"({"edge":"top","fraction":0.5,"screenID":"eDP-1"})"},
      {"[1,2]", R"({"edge":"top","fraction":0.5,"screenID":"eDP-1"})"},
      {R"({"edge":"bottom","fraction":0.3,"screenID":"monitor-1"})", R"({"edge":"left","fraction":0.92,"screenID":"monitor-1"})"},
      {R"({"edge":"left","fraction":"0.4","screenId":"monitor-1"})", R"({"edge":"left","fraction":0.5,"screenID":"monitor-1"})"},
      {R"({"edge":"right","fraction":1,"screenID":7,"screenId":"monitor-1"})", R"({"edge":"right","fraction":0.92,"screenID":"eDP-1"})"},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir dir;
    auto store = settings::SettingsStore::open(dir.path(), {});
    ASSERT_TRUE(store);
    if (!c.stored.is_null()) {
      ASSERT_TRUE((*store)->set(kPlacementKey, c.stored));
    }
    EXPECT_EQ(write_drop_placement(load_drop_placement(**store, displays)), c.written) << c.stored.dump();
  }
}

TEST(Placement, InitialFramesDockOnTheirEdgeWithinTheWorkArea) {
  const auto displays = build_displays(two_monitors());
  const auto top = initial_frame(default_placement(displays), displays);
  ASSERT_TRUE(top);
  EXPECT_DOUBLE_EQ(top->x, 960 - 360);
  EXPECT_DOUBLE_EQ(top->y, 0);
  EXPECT_EQ(top->mode, IslandMode::Docked);
  const auto right = initial_frame({IslandEdge::Right, 0.5, "monitor-1"}, displays);
  EXPECT_DOUBLE_EQ(right->x, 1920 + 1920 - 720);
  EXPECT_DOUBLE_EQ(right->y, 40 + 520 - 340);
  const std::vector<IslandDisplay> low = {{"s", {0, 0, 800, 600}, {0, 0, 800, 600}, 1, 0, 0, true}};
  EXPECT_DOUBLE_EQ(initial_frame({IslandEdge::Left, 0.9, "s"}, low)->y, 4);
  EXPECT_FALSE(initial_frame(default_placement({}), {}));
}

}  // namespace
}  // namespace zanvel::island
