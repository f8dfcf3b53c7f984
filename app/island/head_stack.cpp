#include "app/island/head_stack.h"

#include <algorithm>

namespace zanvel::island {
namespace {

constexpr double kGap = 8;
constexpr double kMargin = 16;

IslandEdge opposite_of_island(IslandEdge island) {
  return island == IslandEdge::Right ? IslandEdge::Left : IslandEdge::Right;
}

IslandEdge column_side(const std::vector<HeadEntry>& heads, const HeadAnchor& anchor) {
  const DropPlacement& first = heads.front().placement;
  if (first.edge != anchor.edge && first.screen_id == anchor.screen_id) return first.edge;
  return opposite_of_island(anchor.edge);
}

}  // namespace

IslandEdge new_head_edge(const std::vector<HeadEntry>& heads, const HeadAnchor& anchor) {
  return heads.empty() ? opposite_of_island(anchor.edge) : heads.front().placement.edge;
}

void layout_stack(std::vector<HeadEntry>& heads, const HeadAnchor& anchor) {
  const std::size_t n = heads.size();
  if (n == 0) return;
  const IslandEdge side = column_side(heads, anchor);
  double sum = 0;
  for (const HeadEntry& head : heads) sum += std::max(head.height, 1.0);
  const double v = std::max(anchor.work.height, 1.0);
  const double room = std::max(v - kMargin, 1.0);
  const double links = static_cast<double>(n - 1);
  double gap = kGap;
  if (n >= 2 && links * kGap + sum > room) gap = (room - sum) / links;
  const double column = std::max(sum + links * gap, 0.0);
  const double start = (v - column) * 0.5;
  double offset = 0;
  for (HeadEntry& head : heads) {
    const double h = std::max(head.height, 1.0);
    const double x = side == IslandEdge::Right ? anchor.work.x + anchor.work.width - head.width : anchor.work.x;
    head.rect = {x, anchor.work.y + start + offset, head.width, head.height};
    head.placement = {side, (start + offset + h * 0.5) / v, anchor.screen_id};
    offset += h + gap;
  }
}

}  // namespace zanvel::island
