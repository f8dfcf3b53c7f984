#include "app/selftest/ready_stamp.h"

#include <algorithm>

#include <fmt/format.h>

namespace zanvel::selftest::ready_stamp {
namespace {

// The three colour channels of the cut's pixel at (x, y).
int brightness(const shots::RgbaImage& cut, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * cut.width + x) * 4;
  return cut.rgba[at] + cut.rgba[at + 1] + cut.rgba[at + 2];
}

std::string shown_text(std::optional<int> stamp) {
  if (!stamp) return "nothing readable";
  if (*stamp == 0) return "no stamp";
  return std::to_string(*stamp);
}

}  // namespace

bool stamp_reached(int shown, int reported) {
  if (shown < 1 || shown > kStampCount || reported < 1 || reported > kStampCount) return false;
  const int ahead = (shown - reported + kStampCount) % kStampCount;
  return ahead <= kStampsAhead;
}

std::optional<int> captured_stamp(const shots::RgbaImage& cut, int scale, int alpha) {
  const auto pixel = static_cast<std::uint32_t>(std::max(1, scale));
  if (cut.width < kStampBits * pixel || cut.height < 2 * pixel) return std::nullopt;
  if (cut.rgba.size() < static_cast<std::size_t>(cut.width) * cut.height * 4) return std::nullopt;
  int stamp = 0;
  for (std::uint32_t bit = 0; bit < kStampBits; ++bit) {
    const int under = brightness(cut, bit * pixel, pixel);
    // The stamp darkens by under * alpha / 255: too little to tell below two levels a channel.
    if (under * alpha < 255 * 3 * 2) return std::nullopt;
    const int darkened = under - brightness(cut, bit * pixel, 0);
    // Set from half the darkening the stamp gives.
    if (darkened * 255 * 2 >= under * alpha) stamp |= 1 << bit;
  }
  return stamp;
}

std::expected<ScreenCut, std::string> cut_showing_stamp(const CutScreen& cut_screen, const StampWait& wait) {
  for (;;) {
    auto cut = cut_screen();
    if (!cut || !wait.stamp) return cut;
    const auto shown = captured_stamp(cut->image, cut->scale, wait.alpha);
    // The screen still shows an earlier frame of the window.
    if (stamp_reached(shown.value_or(0), *wait.stamp)) return cut;
    if (std::chrono::steady_clock::now() >= wait.deadline) {
      return std::unexpected(fmt::format("stamp {} of '{}' never reached the screen (its corner showed {})", *wait.stamp,
                                         wait.name, shown_text(shown)));
    }
  }
}

}  // namespace zanvel::selftest::ready_stamp
