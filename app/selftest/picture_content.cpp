#include "app/selftest/picture_content.h"

#include <algorithm>
#include <cstdlib>

#include "core/screen/image.h"

namespace zanvel::selftest::shots {
namespace {

constexpr std::uint32_t kGridColumns = 120;
constexpr std::uint32_t kGridRows = 100;
constexpr int kCellThreshold = 24;
constexpr double kShowsAbove = 0.01;

bool differ(std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > kCellThreshold; }

}  // namespace

std::vector<std::uint8_t> area_grid(const RgbaImage& image, double left_share) {
  const auto left = static_cast<std::uint32_t>(image.width * left_share);
  const std::uint32_t width = image.width - left;
  if (width == 0 || image.height == 0 || image.rgba.size() < std::size_t(image.width) * image.height * 4) return {};
  std::vector<std::uint8_t> area(std::size_t(width) * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const auto* row = &image.rgba[(std::size_t(y) * image.width + left) * 4];
    std::copy(row, row + std::size_t(width) * 4, &area[std::size_t(y) * width * 4]);
  }
  return screen::luma_grid(area, width, image.height, kGridColumns, kGridRows, screen::BlendAlpha::Off);
}

double share_unlike_ground(const std::vector<std::uint8_t>& grid) {
  if (grid.empty()) return 0.0;
  std::vector<std::uint8_t> sorted = grid;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::ranges::nth_element(sorted, middle);
  const auto unlike = std::ranges::count_if(grid, [ground = *middle](std::uint8_t cell) { return differ(cell, ground); });
  return double(unlike) / double(grid.size());
}

double share_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += differ(a[i], b[i]);
  return double(count) / double(a.size());
}

bool shows_content(const RgbaImage& image) { return share_unlike_ground(area_grid(image)) > kShowsAbove; }

}  // namespace zanvel::selftest::shots
