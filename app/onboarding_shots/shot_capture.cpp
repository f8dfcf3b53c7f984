#include "app/onboarding_shots/shot_capture.h"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "app/onboarding/ready.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

struct Cut {
  shots::RgbaImage image;
  std::uint64_t hash = 0;
  std::optional<int> stamp;
};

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

std::expected<Cut, std::string> capture_cut(ShotContext& context, std::string_view name) {
  auto frame = context.screen->capture_with_own_windows({context.display, false, true});
  if (!frame) return std::unexpected(fmt::format("capture {} failed: {}", name, frame.error().message()));
  auto place = context.window_place();
  if (!place) return std::unexpected(place.error());
  const CropRect rect = window_crop(*place, frame->pixel_width, frame->pixel_height);
  Cut cut{shots::crop_rgba(frame->pixels, frame->pixel_width, frame->pixel_height, rect.x, rect.y, rect.width,
                           rect.height),
          0};
  cut.hash = frame_hash(cut.image.width, cut.image.height, cut.image.rgba);
  cut.stamp = captured_stamp(cut.image, place->scale);
  return cut;
}

}  // namespace

std::optional<int> captured_stamp(const shots::RgbaImage& cut, int scale) {
  using onboarding_actions::kReadyStampAlpha;
  using onboarding_actions::kReadyStampBits;
  const auto pixel = static_cast<std::uint32_t>(std::max(1, scale));
  if (cut.width < kReadyStampBits * pixel || cut.height < 2 * pixel) return std::nullopt;
  if (cut.rgba.size() < static_cast<std::size_t>(cut.width) * cut.height * 4) return std::nullopt;
  int stamp = 0;
  for (std::uint32_t bit = 0; bit < kReadyStampBits; ++bit) {
    const int under = brightness(cut, bit * pixel, pixel);
    // The stamp's alpha darkens by under * alpha / 255: too little to tell below two levels a
    // channel.
    if (under * kReadyStampAlpha < 255 * 3 * 2) return std::nullopt;
    const int darkened = under - brightness(cut, bit * pixel, 0);
    // Set from half the darkening the stamp's alpha gives.
    if (darkened * 255 * 2 >= under * kReadyStampAlpha) stamp |= 1 << bit;
  }
  return stamp;
}

std::expected<std::filesystem::path, std::string> capture_step(ShotContext& context, std::string_view name,
                                                               std::optional<int> stamp) {
  const auto deadline = std::chrono::steady_clock::now() + context.repaint_window;
  for (;;) {
    auto cut = capture_cut(context, name);
    if (!cut) return std::unexpected(cut.error());
    // The screen still shows an earlier frame of the window.
    if (stamp && !onboarding_actions::stamp_reached(cut->stamp.value_or(0), *stamp)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected(fmt::format("stamp {} of '{}' never reached the screen (its corner showed {})", *stamp,
                                           name, shown_text(cut->stamp)));
      }
      continue;
    }
    auto earlier = context.seen.find(cut->hash);
    if (earlier == context.seen.end()) {
      context.seen.emplace(cut->hash, std::string(name));
      const auto path = context.folder / (std::string(name) + ".png");
      if (auto written = shots::write_png(path, cut->image.width, cut->image.height, cut->image.rgba); !written) {
        return std::unexpected(written.error());
      }
      std::cout << "ONBOARDING_SHOT PASS " << path.string() << '\n' << std::flush;
      return path;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(fmt::format("stale or identical frame: '{}' matched '{}' (hash {})", name,
                                         earlier->second, hash_hex(cut->hash)));
    }
  }
}

}  // namespace zanvel::selftest::onboarding_shots
