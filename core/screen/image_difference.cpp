// Comparing two screenshots on a coarse luma grid that ignores small shifts of colour, scaling
// and compression noise.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/screen/image_difference.h"

#include "core/screen/image.h"

namespace zanvel::screen {
namespace {

constexpr std::uint32_t kGridColumns = 160;
constexpr std::uint32_t kGridRows = 100;
constexpr int kCellThreshold = 24;

enum class Ground { Grey, White };

bool differ(std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > kCellThreshold; }

std::optional<Bytes> grid_of(std::span<const std::uint8_t> encoded, Ground ground) {
  auto image = decode_image(encoded);
  if (!image) return std::nullopt;
  if (ground == Ground::Grey) {
    return luma_grid(image->pixels, image->width, image->height, kGridColumns, kGridRows, BlendAlpha::On);
  }
  Bytes over_white = image->pixels;
  for (std::size_t at = 0; at + 4 <= over_white.size(); at += 4) {
    const std::uint32_t alpha = over_white[at + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      over_white[at + c] = static_cast<std::uint8_t>((over_white[at + c] * alpha + (255 - alpha) * 255) / 255);
    }
    over_white[at + 3] = 255;
  }
  return luma_grid(over_white, image->width, image->height, kGridColumns, kGridRows, BlendAlpha::Off);
}

double changed_share(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second, Ground ground) {
  auto a = grid_of(first, ground);
  if (!a) return 1.0;
  auto b = grid_of(second, ground);
  if (!b || a->empty() || a->size() != b->size()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (differ((*a)[i], (*b)[i])) ++changed;
  }
  return double(changed) / double(a->size());
}

}  // namespace

double image_difference(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  return changed_share(first, second, Ground::Grey);
}

double image_similarity(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  return changed_share(first, second, Ground::White);
}

double drawing_kept(std::span<const std::uint8_t> baseline, std::span<const std::uint8_t> drawn,
                    std::span<const std::uint8_t> again) {
  const auto before = grid_of(baseline, Ground::White);
  const auto first = grid_of(drawn, Ground::White);
  const auto later = grid_of(again, Ground::White);
  if (!before || !first || !later || before->size() != first->size() || first->size() != later->size()) return 0.0;
  std::size_t changed = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < first->size(); ++i) {
    if (!differ((*before)[i], (*first)[i])) continue;
    ++changed;
    if (!differ((*first)[i], (*later)[i])) ++kept;
  }
  return changed == 0 ? 0.0 : double(kept) / double(changed);
}

}  // namespace zanvel::screen
