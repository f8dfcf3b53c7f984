#include "app/selftest/dashboard_shot_capture.h"

namespace zanvel::selftest::dashboard_shot {

std::expected<shots::RgbaImage, std::string> capture_page(const PageScreen& screen, std::string_view page,
                                                          std::optional<int> stamp) {
  const ready_stamp::CutScreen cut_screen = [&screen]() -> std::expected<ready_stamp::ScreenCut, std::string> {
    auto frame = screen.screen->capture_with_own_windows({screen.display, false, true});
    if (!frame) return std::unexpected("screen capture: " + frame.error().message());
    return screen.cut_page(*frame);
  };
  const auto deadline = std::chrono::steady_clock::now() + screen.show_wait;
  auto cut = ready_stamp::cut_showing_stamp(
      cut_screen, {.name = page, .stamp = stamp, .alpha = kPageStampAlpha, .deadline = deadline});
  if (!cut) return std::unexpected(cut.error());
  return std::move(cut->image);
}

}  // namespace zanvel::selftest::dashboard_shot
