#include "platform/linux/input/x11_pointer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zanvel::platform::input {
namespace {

using desktop::GridPoint;

TEST(MapAxis, GridToRootPixels) {
  struct Case {
    double grid;
    std::int32_t start, length;
    std::int16_t root;
  };
  for (Case c : {Case{0, 0, 1920, 0}, Case{1000, 0, 1920, 1919}, Case{500, 0, 1920, 960},
                 Case{500, 960, 960, 1440}, Case{-10, 100, 1920, 80}, Case{999.9, 0, 10, 9},
                 Case{2000, 0, 100, 99}}) {
    auto root = map_axis(c.grid, c.start, c.length);
    ASSERT_TRUE(root) << c.grid;
    EXPECT_EQ(*root, c.root) << c.grid << " on " << c.start << "+" << c.length;
  }
  EXPECT_EQ(map_axis(std::nan(""), 0, 100).error().message(), "pointer axis failed: invalid grid coordinate");
  EXPECT_EQ(map_axis(1e300, 0, 100).error().message(), "pointer axis failed: invalid grid coordinate");
  EXPECT_EQ(map_axis(1000, 32000, 1000).error().message(),
            "pointer axis failed: number too large to fit in target type");
  EXPECT_EQ(map_axis(-1e6, 0, 1920).error().message(),
            "pointer axis failed: number too small to fit in target type");
  EXPECT_FALSE(map_axis(5, 0, 0));
}

TEST(PointerInputs, EventsOfEachAction) {
  screen::RootMonitor monitor{"M", 100, 0, 1000, 1000, true};
  auto click = pointer_inputs(desktop::ClickAction{2, desktop::MouseButton::Right, {500, 500}}, monitor);
  ASSERT_TRUE(click);
  ASSERT_EQ(click->size(), 5u);
  EXPECT_EQ((*click)[0].x, 600);
  EXPECT_EQ((*click)[1].detail, 3);
  auto only_move = pointer_inputs(desktop::ClickAction{0, desktop::MouseButton::Left, {1, 1}}, monitor);
  EXPECT_EQ(only_move->size(), 1u) << "a click count of 0 only moves";
  auto drag = pointer_inputs(desktop::DragAction{{0, 0}, {1000, 1000}}, monitor);
  ASSERT_EQ(drag->size(), 4u);
  EXPECT_EQ((*drag)[1].type, XCB_BUTTON_PRESS);
  EXPECT_EQ((*drag)[2].x, 1099);
  EXPECT_EQ((*drag)[3].type, XCB_BUTTON_RELEASE);
  auto scroll = pointer_inputs(desktop::ScrollAction{desktop::ScrollDirection::Left, 3, {0, 0}}, monitor);
  ASSERT_EQ(scroll->size(), 7u) << "one click a notch after the move";
  EXPECT_EQ((*scroll)[1].detail, 6);
  auto too_far = pointer_inputs(desktop::ScrollAction{desktop::ScrollDirection::Up, 17895698, {0, 0}}, monitor);
  EXPECT_EQ(too_far.error().message(),
            "scroll wheel delta failed: number too large to fit in target type");
}

TEST(Keysyms, CharactersAndNamedKeys) {
  EXPECT_EQ(keysym_for_char(U'a'), 0x61u);
  EXPECT_EQ(keysym_for_char(U'\u00e9'), 0xe9u);
  EXPECT_EQ(keysym_for_char(U'\u20ac'), 0x010020acu);
  EXPECT_EQ(keysym_for_char(U'\n'), 0xff0du);
  EXPECT_EQ(keysym_for_key(desktop::InputKey::of_char(U'A')), 0x61u);
  EXPECT_EQ(keysym_for_key(desktop::InputKey::function(5)), 0xffc2u);
  EXPECT_EQ(keysym_for_key(desktop::InputKey::named(desktop::KeyKind::Ctrl)), 0xffe3u);
}

}  // namespace
}  // namespace zanvel::platform::input
