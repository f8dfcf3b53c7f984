#include "app/onboarding_shots/shot_capture.h"

#include <iostream>

#include <fmt/format.h>

#include "app/onboarding/ready.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

std::expected<ready_stamp::ScreenCut, std::string> cut_window(ShotContext& context, std::string_view name) {
  auto frame = context.screen->capture_with_own_windows({context.display, false, true});
  if (!frame) return std::unexpected(fmt::format("capture {} failed: {}", name, frame.error().message()));
  auto place = context.window_place();
  if (!place) return std::unexpected(place.error());
  const CropRect rect = window_crop(*place, frame->pixel_width, frame->pixel_height);
  return ready_stamp::ScreenCut{
      shots::crop_rgba(frame->pixels, frame->pixel_width, frame->pixel_height, rect.x, rect.y, rect.width, rect.height),
      place->scale};
}

}  // namespace

std::expected<std::filesystem::path, std::string> capture_step(ShotContext& context, std::string_view name,
                                                               std::optional<int> stamp) {
  const auto deadline = std::chrono::steady_clock::now() + context.repaint_window;
  const ready_stamp::CutScreen cut_screen = [&context, name] { return cut_window(context, name); };
  for (;;) {
    auto cut = ready_stamp::cut_showing_stamp(
        cut_screen,
        {.name = name, .stamp = stamp, .alpha = onboarding_actions::kReadyStampAlpha, .deadline = deadline});
    if (!cut) return std::unexpected(cut.error());
    const shots::RgbaImage& image = cut->image;
    const std::uint64_t hash = frame_hash(image.width, image.height, image.rgba);
    auto earlier = context.seen.find(hash);
    if (earlier == context.seen.end()) {
      context.seen.emplace(hash, std::string(name));
      const auto path = context.folder / (std::string(name) + ".png");
      if (auto written = shots::write_png(path, image.width, image.height, image.rgba); !written) {
        return std::unexpected(written.error());
      }
      std::cout << "ONBOARDING_SHOT PASS " << path.string() << '\n' << std::flush;
      return path;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(fmt::format("stale or identical frame: '{}' matched '{}' (hash {})", name,
                                         earlier->second, hash_hex(hash)));
    }
  }
}

}  // namespace zanvel::selftest::onboarding_shots
