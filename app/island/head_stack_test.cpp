#include "app/island/head_stack.h"

#include <gtest/gtest.h>

namespace zanvel::island {
namespace {

std::vector<HeadEntry> heads_of(std::size_t count, DropPlacement placement = {}) {
  std::vector<HeadEntry> heads(count);
  for (std::size_t i = 0; i < count; ++i) {
    heads[i].id = "h" + std::to_string(i);
    heads[i].placement = placement;
  }
  return heads;
}

TEST(HeadStack, OneHeadOfAnotherDisplaySitsCentredOnTheSideOppositeTheIsland) {
  auto heads = heads_of(1, {IslandEdge::Left, 0.2, "other"});
  layout_stack(heads, {"eDP-1", {0, 0, 1920, 1040}, IslandEdge::Left});
  EXPECT_DOUBLE_EQ(heads[0].rect.x, 1872);
  EXPECT_DOUBLE_EQ(heads[0].rect.y, 496);
  EXPECT_DOUBLE_EQ(heads[0].rect.width, 48);
  EXPECT_EQ(heads[0].placement.screen_id, "eDP-1");
  EXPECT_DOUBLE_EQ(heads[0].placement.fraction, 0.5);
  EXPECT_EQ(heads[0].placement.edge, IslandEdge::Right);
}

TEST(HeadStack, TheColumnSideFollowsTheFirstHeadOnlyOnTheIslandsDisplayAndAnotherEdge) {
  struct Case {
    DropPlacement first;
    IslandEdge island;
    IslandEdge side;
  };
  const Case cases[] = {
      {{IslandEdge::Left, 0.5, "s"}, IslandEdge::Top, IslandEdge::Left},
      {{IslandEdge::Right, 0.5, "s"}, IslandEdge::Top, IslandEdge::Right},
      {{IslandEdge::Right, 0.5, "s"}, IslandEdge::Right, IslandEdge::Left},
      {{IslandEdge::Left, 0.5, "x"}, IslandEdge::Top, IslandEdge::Right},
      {{IslandEdge::Left, 0.5, "x"}, IslandEdge::Right, IslandEdge::Left},
  };
  for (const Case& c : cases) {
    auto heads = heads_of(2, c.first);
    layout_stack(heads, {"s", {100, 50, 800, 600}, c.island});
    EXPECT_EQ(heads[1].placement.edge, c.side);
    EXPECT_DOUBLE_EQ(heads[1].rect.x, c.side == IslandEdge::Right ? 852 : 100);
  }
}

TEST(HeadStack, TwentyHeadsIn600PixelsOverlapAndFillTheRoom) {
  auto heads = heads_of(20);
  layout_stack(heads, {"primary", {0, 0, 1000, 600}, IslandEdge::Top});
  const double gap = (584.0 - 960.0) / 19.0;
  EXPECT_DOUBLE_EQ(heads.front().rect.y, 8);
  EXPECT_NEAR(heads[1].rect.y - heads[0].rect.y, 48 + gap, 1e-9);
  EXPECT_NEAR(heads.back().rect.y + 48, 592, 1e-9);
}

TEST(HeadStack, ThreeHeadsThatFitKeepTheirEightPixelGap) {
  auto heads = heads_of(3);
  layout_stack(heads, {"primary", {0, 100, 500, 400}, IslandEdge::Top});
  EXPECT_DOUBLE_EQ(heads[0].rect.y, 100 + (400 - 160) / 2.0);
  EXPECT_DOUBLE_EQ(heads[2].rect.y - heads[1].rect.y, 56);
  EXPECT_DOUBLE_EQ(heads[1].placement.fraction, 0.5);
}

TEST(HeadStack, ANewHeadTakesTheFirstHeadsEdgeElseTheSideOppositeTheIsland) {
  const HeadAnchor right{"s", kFallbackWorkArea, IslandEdge::Right};
  const HeadAnchor top{"s", kFallbackWorkArea, IslandEdge::Top};
  EXPECT_EQ(new_head_edge({}, right), IslandEdge::Left);
  EXPECT_EQ(new_head_edge({}, top), IslandEdge::Right);
  EXPECT_EQ(new_head_edge(heads_of(1, {IslandEdge::Left, 0.5, "s"}), top), IslandEdge::Left);
}

}  // namespace
}  // namespace zanvel::island
