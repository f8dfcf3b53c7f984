// The overlays' shared geometry: edges and modes of the island, placements on a display's edge,
// rectangles in logical pixels, window frames asked for by the island pages, and the displays as
// the overlays see them, with their JSON forms. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/describe.h"

namespace zanvel::island {

enum class IslandEdge : std::uint8_t { Top, Left, Right };
enum class IslandMode : std::uint8_t { Docked, Drag, Flight, Tuck };

// A place on a display's edge: the fraction runs along the edge, 0 to 1. Only left, right and
// top are read from pages.
struct DropPlacement {
  IslandEdge edge = IslandEdge::Top;
  double fraction = 0.5;
  std::string screen_id = "primary";
};

// A rectangle in logical pixels of the overlays' desktop space.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A window frame of an island-family page: x and y in the logical space of `screen_id`.
struct IslandWindowFrame {
  std::string screen_id;
  std::optional<IslandEdge> edge;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  IslandMode mode = IslandMode::Docked;
};

struct IslandDisplay {
  std::string id;
  ScreenRect frame;  // logical
  ScreenRect work;   // logical
  double scale = 1;
  double physical_x = 0;
  double physical_y = 0;
  bool primary = false;
};

std::string_view edge_name(IslandEdge edge);

// The page-facing edges: left, right, top.
enum class PageEdge : std::uint8_t { Left, Right, Top };
constexpr auto describe_json(json::Tag<PageEdge>) { return json::choices<PageEdge>("left", "right", "top"); }
constexpr auto describe_json(json::Tag<IslandMode>) {
  return json::choices<IslandMode>("docked", "drag", "flight", "tuck");
}
constexpr auto describe_json(json::Tag<ScreenRect>) {
  return json::record("ScreenRect", json::field("x", &ScreenRect::x), json::field("y", &ScreenRect::y),
                      json::field("width", &ScreenRect::width), json::field("height", &ScreenRect::height));
}

// Read forms of the commands' arguments.
struct PagePlacement {
  PageEdge edge = PageEdge::Top;
  double fraction = 0.5;
  std::string screen_id;
};
constexpr auto describe_json(json::Tag<PagePlacement>) {
  return json::record("DropPlacement", json::field("edge", &PagePlacement::edge),
                      json::field("fraction", &PagePlacement::fraction),
                      json::field("screenID", &PagePlacement::screen_id));
}

struct PageFrame {
  std::string screen_id;
  std::optional<PageEdge> edge;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  IslandMode mode = IslandMode::Docked;
};
constexpr auto describe_json(json::Tag<PageFrame>) {
  return json::record("IslandWindowFrame", json::field("screenID", &PageFrame::screen_id),
                      json::field("edge", &PageFrame::edge), json::field("x", &PageFrame::x),
                      json::field("y", &PageFrame::y), json::field("width", &PageFrame::width),
                      json::field("height", &PageFrame::height), json::field("mode", &PageFrame::mode));
}

IslandEdge to_edge(PageEdge edge);
IslandWindowFrame to_frame(const PageFrame& frame);

}  // namespace zanvel::island
