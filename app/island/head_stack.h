// Where the island's head windows stand: one column on the left or right edge of the work area
// of the island's display, centred in its height, the gap shrinking (to an overlap) when the
// heads do not fit. Pure functions; the caller holds the head list's lock.
#pragma once

#include <string>
#include <vector>

#include "app/island/geometry.h"

namespace zanvel::island {

struct HeadAnchor {
  std::string screen_id;
  ScreenRect work;
  IslandEdge edge = IslandEdge::Top;
};

// The fallback work area when the island's display is not known.
inline constexpr ScreenRect kFallbackWorkArea{0, 0, 1440, 900};

struct HeadEntry {
  std::string id = {};
  std::string label = {};  // its window label
  DropPlacement placement = {};
  double width = 48;
  double height = 48;
  ScreenRect rect = {};  // where the last layout put it
  bool anchor = false;
};

// Rewrites every head's rectangle and placement, in list order.
void layout_stack(std::vector<HeadEntry>& heads, const HeadAnchor& anchor);

// The side a new head takes: the first head's when there is one, else opposite the island.
IslandEdge new_head_edge(const std::vector<HeadEntry>& heads, const HeadAnchor& anchor);

}  // namespace zanvel::island
