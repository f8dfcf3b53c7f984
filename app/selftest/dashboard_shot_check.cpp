#include "app/selftest/dashboard_shot_check.h"

#include "app/selftest/picture_content.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

// The sidebar's share of the window's width, the same on every page.
constexpr double kSidebarShare = 0.28;
constexpr double kShowsAbove = 0.01;
constexpr double kDiffersAbove = 0.02;

}  // namespace

std::optional<std::string> content_fault(const std::vector<PagePicture>& pictures) {
  std::vector<std::vector<std::uint8_t>> grids;
  for (const auto& picture : pictures) {
    grids.push_back(shots::area_grid(picture.image, kSidebarShare));
    if (shots::share_unlike_ground(grids.back()) <= kShowsAbove) return picture.page + " shows nothing";
  }
  for (std::size_t a = 0; a < grids.size(); ++a) {
    for (std::size_t b = a + 1; b < grids.size(); ++b) {
      if (shots::share_differing(grids[a], grids[b]) <= kDiffersAbove) {
        return pictures[b].page + " looks like " + pictures[a].page;
      }
    }
  }
  return std::nullopt;
}

}  // namespace zanvel::selftest::dashboard_shot
