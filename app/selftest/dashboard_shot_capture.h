// The page's shot as the screen shows it: the screen follows the window's own pixels a little
// later, so a page that reported a ready stamp is captured again until the cut shows that stamp.
// Runs on the test's body thread; the cut is given as a function, which may hand it to the main
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/selftest/ready_stamp.h"
#include "core/desktop/ports.h"

namespace zanvel::selftest::dashboard_shot {

// The alpha of the black the dashboard page draws its ready stamp with: enough to be read on
// its darkest sidebar.
inline constexpr int kPageStampAlpha = 48;

struct PageScreen {
  desktop::ScreenPort* screen = nullptr;
  std::uint32_t display = 0;
  std::function<std::expected<ready_stamp::ScreenCut, std::string>(const desktop::CapturedFrame&)> cut_page;
  std::chrono::milliseconds show_wait = ready_stamp::kShowWait;
};

// The page's pixels, from the first capture that shows `stamp` or a later one (any capture
// without a stamp). Errors: "screen capture: " + the port's error, the cut's error, and the stamp
// that never shows (ready_stamp::cut_showing_stamp).
std::expected<shots::RgbaImage, std::string> capture_page(const PageScreen& screen, std::string_view page,
                                                          std::optional<int> stamp);

}  // namespace zanvel::selftest::dashboard_shot
