#include "app/island/geometry.h"

namespace zanvel::island {

std::string_view edge_name(IslandEdge edge) {
  switch (edge) {
    case IslandEdge::Left: return "left";
    case IslandEdge::Right: return "right";
    case IslandEdge::Top: break;
  }
  return "top";
}

IslandEdge to_edge(PageEdge edge) {
  switch (edge) {
    case PageEdge::Left: return IslandEdge::Left;
    case PageEdge::Right: return IslandEdge::Right;
    case PageEdge::Top: break;
  }
  return IslandEdge::Top;
}

IslandWindowFrame to_frame(const PageFrame& frame) {
  IslandWindowFrame out{frame.screen_id, std::nullopt, frame.x, frame.y, frame.width, frame.height, frame.mode};
  if (frame.edge) out.edge = to_edge(*frame.edge);
  return out;
}

}  // namespace zanvel::island
