// Where the island's head windows stand: one column on the left or right edge of the work area
// of the island's display, centred in its height, the gap shrinking (to an overlap) when the
// heads do not fit. Pure functions; the caller holds the head list's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanvel::island {

enum class IslandEdge : std::uint8_t { Top, Bottom, Left, Right };

// A place on a display's edge: the fraction runs along the edge, 0 to 1.
struct DropPlacement {
  std::string screen_id = "primary";
  double fraction = 0.5;
  IslandEdge edge = IslandEdge::Top;
};

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct HeadAnchor {
  std::string screen_id;
  LogicalRect work;
  IslandEdge edge = IslandEdge::Top;
};

// The fallback work area when the island's display is not known.
inline constexpr LogicalRect kFallbackWorkArea{0, 0, 1440, 900};

struct HeadEntry {
  std::string id;
  std::string label;  // its window label
  DropPlacement placement;
  double width = 48;
  double height = 48;
  LogicalRect rect;  // where the last layout put it
  bool anchor = false;
};

// Rewrites every head's rectangle and placement, in list order.
void layout_stack(std::vector<HeadEntry>& heads, const HeadAnchor& anchor);

// The side a new head takes: the first head's when there is one, else opposite the island.
IslandEdge new_head_edge(const std::vector<HeadEntry>& heads, const HeadAnchor& anchor);

}  // namespace zanvel::island
