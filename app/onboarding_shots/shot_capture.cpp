#include "app/onboarding_shots/shot_capture.h"

#include <iostream>

#include <fmt/format.h>

#include "app/selftest/shots.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

struct Cut {
  shots::RgbaImage image;
  std::uint64_t hash = 0;
};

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
  return cut;
}

}  // namespace

std::expected<std::filesystem::path, std::string> capture_step(ShotContext& context, std::string_view name) {
  const auto deadline = std::chrono::steady_clock::now() + context.repaint_window;
  for (;;) {
    auto cut = capture_cut(context, name);
    if (!cut) return std::unexpected(cut.error());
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
