// PointerAction: one pointer or keyboard action for the pointer port. Points are x and y in the
// 0-1000 grid of one display (0 the left or top edge, 1000 the right or bottom edge). A plain
// value.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/desktop/input_key.h"

namespace zanvel::desktop {

struct GridPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

enum class ScrollDirection : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

enum class MouseButton : std::uint8_t { Left, Right };

struct ClickAction {
  std::uint8_t clicks = 1;  // 1 single, 2 double, 0 only moves
  MouseButton button = MouseButton::Left;
  GridPoint point;
  friend bool operator==(const ClickAction&, const ClickAction&) = default;
};

struct MoveAction {
  GridPoint point;
  friend bool operator==(const MoveAction&, const MoveAction&) = default;
};

struct DragAction {
  GridPoint from;
  GridPoint to;
  friend bool operator==(const DragAction&, const DragAction&) = default;
};

struct TypeTextAction {
  std::string text;
  friend bool operator==(const TypeTextAction&, const TypeTextAction&) = default;
};

struct PressKeysAction {
  std::vector<InputKey> keys;  // pressed together as one chord, in this order
  friend bool operator==(const PressKeysAction&, const PressKeysAction&) = default;
};

struct ScrollAction {
  ScrollDirection direction = ScrollDirection::Down;
  std::uint32_t amount = 0;  // wheel notches
  GridPoint point;
  friend bool operator==(const ScrollAction&, const ScrollAction&) = default;
};

using PointerAction = std::variant<ClickAction, MoveAction, DragAction, TypeTextAction,
                                   PressKeysAction, ScrollAction>;

}  // namespace zanvel::desktop
