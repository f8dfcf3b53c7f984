// The dashboard page's shot from a scripted screen: taken once the screen shows the report's
// stamp, never from the earlier frame the screen still shows; the stamp that never shows and a
// failed capture are errors.
#include "app/selftest/dashboard_shot_capture.h"

#include <gtest/gtest.h>

#include "app/selftest/scripted_screen_for_tests.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

using namespace std::chrono_literals;
using ready_stamp::testing::kScreenHeight;
using ready_stamp::testing::kScreenWidth;
using ready_stamp::testing::ScreenFrame;
using ready_stamp::testing::ScriptedScreen;

// The page's cut: the window's inside one pixel into the scripted screen.
ready_stamp::ScreenCut inside(const desktop::CapturedFrame& frame) {
  return {shots::crop_rgba(frame.pixels, frame.pixel_width, frame.pixel_height, 1, 1, kScreenWidth - 1,
                           kScreenHeight - 1),
          1};
}

PageScreen page_screen(ScriptedScreen& screen, std::chrono::milliseconds show_wait) {
  return {.screen = &screen,
          .display = 3,
          .cut_page = [](const desktop::CapturedFrame& frame) {
            return std::expected<ready_stamp::ScreenCut, std::string>(inside(frame));
          },
          .show_wait = show_wait};
}

shots::RgbaImage page_pixels(ScreenFrame frame) {
  return ready_stamp::testing::window_pixels(frame, kScreenWidth - 1, kScreenHeight - 1, kPageStampAlpha);
}

// The dark look's sidebar grey, on which the stamp is read.
constexpr std::uint8_t kSidebar = 20;

TEST(DashboardShotCapture, CapturesAgainUntilTheScreenShowsTheReportsStamp) {
  // The screen first shows the page's fallback under the previous report's stamp.
  ScriptedScreen screen(std::deque<ScreenFrame>{{kSidebar, 4}, {kSidebar, 4}, {kSidebar + 10, 5}}, kPageStampAlpha);
  auto image = capture_page(page_screen(screen, 10s), "timeline", 5);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(screen.captures, 3);
  EXPECT_EQ(image->rgba, page_pixels({kSidebar + 10, 5}).rgba);
}

TEST(DashboardShotCapture, TakesTheFirstCaptureWhenItShowsTheStampOrHasNone) {
  const std::vector<std::pair<std::optional<int>, ScreenFrame>> cases = {
      {5, {kSidebar, 5}},
      // A later stamp, across the end of the cycle.
      {ready_stamp::kStampCount, {kSidebar, 2}},
      // A report without a stamp.
      {std::nullopt, {kSidebar, 0}},
  };
  for (const auto& [stamp, shown] : cases) {
    ScriptedScreen screen(std::deque<ScreenFrame>{shown, {kSidebar + 10, 0}}, kPageStampAlpha);
    auto image = capture_page(page_screen(screen, 10s), "home", stamp);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(screen.captures, 1);
    EXPECT_EQ(image->rgba, page_pixels(shown).rgba);
  }
}

TEST(DashboardShotCapture, FailsWhenTheStampNeverReachesTheScreen) {
  const std::vector<std::pair<ScreenFrame, std::string>> cases = {
      {{kSidebar, 4}, "stamp 5 of 'timeline' never reached the screen (its corner showed 4)"},
      {{kSidebar, 0}, "stamp 5 of 'timeline' never reached the screen (its corner showed no stamp)"},
      {{5, 5}, "stamp 5 of 'timeline' never reached the screen (its corner showed nothing readable)"},
  };
  for (const auto& [shown, error] : cases) {
    ScriptedScreen screen(std::deque<ScreenFrame>{shown}, kPageStampAlpha);
    auto image = capture_page(page_screen(screen, 50ms), "timeline", 5);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), error);
    EXPECT_GT(screen.captures, 1) << "captured again until the deadline";
  }
}

TEST(DashboardShotCapture, ACaptureOrCutFailureEndsTheShot) {
  ScriptedScreen screen({kSidebar}, kPageStampAlpha);
  screen.failure = desktop::InputActionError::unavailable("screen capture", "no X display");
  auto failed = capture_page(page_screen(screen, 10s), "home", 5);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("screen capture: ")) << failed.error();
  EXPECT_EQ(screen.captures, 1);

  screen.failure.reset();
  PageScreen gone = page_screen(screen, 10s);
  gone.cut_page = [](const desktop::CapturedFrame&) {
    return std::expected<ready_stamp::ScreenCut, std::string>(std::unexpected("window size: closed"));
  };
  EXPECT_EQ(capture_page(gone, "home", 5).error(), "window size: closed");
}

}  // namespace
}  // namespace zanvel::selftest::dashboard_shot
