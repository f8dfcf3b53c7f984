#include "app/onboarding_shots/shot_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "app/onboarding/ready.h"
#include "app/selftest/scripted_screen_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;

using ready_stamp::testing::kScreenHeight;
using ready_stamp::testing::kScreenWidth;
using ready_stamp::testing::ScreenFrame;
using ready_stamp::testing::window_pixels;

constexpr int kAlpha = onboarding_actions::kReadyStampAlpha;

// The onboarding window as the screen shows it.
struct ScriptedScreen : ready_stamp::testing::ScriptedScreen {
  using Script = ready_stamp::testing::ScriptedScreen;
  explicit ScriptedScreen(std::deque<ScreenFrame> frames) : Script(std::move(frames), kAlpha) {}
  explicit ScriptedScreen(std::initializer_list<std::uint8_t> shades) : Script(shades, kAlpha) {}
};

class OnboardingShotCapture : public testing::Test {
 protected:
  ShotContext context_for(ScriptedScreen& screen) {
    ShotContext context;
    context.screen = &screen;
    context.display = 7;
    context.display_x = 100;
    context.display_y = 50;
    context.window_place = [] {
      return std::expected<WindowPlace, std::string>(
          WindowPlace{101, 51, kScreenWidth - 1, kScreenHeight - 1, 100, 50});
    };
    context.folder = folder_;
    context.repaint_window = 50ms;
    return context;
  }

  util::testing::ScratchDir scratch_;
  std::filesystem::path folder_ = scratch_ / "onboarding-shot-capture";
};

TEST_F(OnboardingShotCapture, WritesEachNewFrameUnderItsShotName) {
  ScriptedScreen screen({10, 20});
  ShotContext context = context_for(screen);
  auto first = capture_step(context, "whatIsZanvel", std::nullopt);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, folder_ / "whatIsZanvel.png");
  auto second = capture_step(context, "whereZanvelLives", std::nullopt);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(std::filesystem::exists(folder_ / "whereZanvelLives.png"));
  EXPECT_EQ(context.seen.size(), 2u);
  EXPECT_EQ(screen.captures, 2);
}

TEST_F(OnboardingShotCapture, CapturesAgainUntilThePageRepaints) {
  ScriptedScreen screen({10, 10, 10, 30});
  ShotContext context = context_for(screen);
  ASSERT_TRUE(capture_step(context, "micCheck", std::nullopt).has_value());
  context.repaint_window = 10s;
  ASSERT_TRUE(capture_step(context, "micCheck-completed", std::nullopt).has_value());
  EXPECT_EQ(screen.captures, 4);
}

TEST_F(OnboardingShotCapture, FailsOnAFrameThatNeverChangesNamingTheEarlierShot) {
  ScriptedScreen screen({10});
  ShotContext context = context_for(screen);
  ASSERT_TRUE(capture_step(context, "whatIsZanvel", std::nullopt).has_value());
  auto stale = capture_step(context, "whereZanvelLives", std::nullopt);
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(stale.error().starts_with("stale or identical frame: 'whereZanvelLives' matched 'whatIsZanvel' (hash "))
      << stale.error();
  EXPECT_EQ(stale.error().size(), std::string("stale or identical frame: 'whereZanvelLives' matched 'whatIsZanvel' (hash )").size() + 16);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "whereZanvelLives.png"));
}

TEST_F(OnboardingShotCapture, ReportsCaptureAndPlaceFailures) {
  ScriptedScreen screen({10});
  screen.failure = desktop::InputActionError::unavailable("screen capture", "no X display");
  ShotContext context = context_for(screen);
  auto failed = capture_step(context, "finale", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("capture finale failed: ")) << failed.error();

  screen.failure.reset();
  context.window_place = [] { return std::expected<WindowPlace, std::string>(std::unexpected("window gone")); };
  EXPECT_EQ(capture_step(context, "finale", std::nullopt).error(), "window gone");
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OnboardingShotCapture, TakesTheFrameThatShowsTheReportedStampNotAStaleOne) {
  // The screen first shows the earlier card at the new size (a new image, the old stamp).
  ScriptedScreen screen(std::deque<ScreenFrame>{{150, 1}, {170, 1}, {190, 2}});
  ShotContext context = context_for(screen);
  context.repaint_window = 10s;
  ASSERT_TRUE(capture_step(context, "whatIsZanvel", 1).has_value());
  auto second = capture_step(context, "whereZanvelLives", 2);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(screen.captures, 3);
  const shots::RgbaImage shown = window_pixels({190, 2}, kScreenWidth - 1, kScreenHeight - 1, kAlpha);
  EXPECT_EQ(file_bytes(*second), *shots::encode_png(shown.width, shown.height, shown.rgba));
}

TEST_F(OnboardingShotCapture, TakesALaterStampAtOnceAcrossTheCycle) {
  ScriptedScreen screen(std::deque<ScreenFrame>{{150, 1}});
  ShotContext context = context_for(screen);
  // Stamp 1 follows 31; a screen a frame ahead of the report still shows it.
  EXPECT_TRUE(capture_step(context, "finale", ready_stamp::kStampCount).has_value());
  EXPECT_EQ(screen.captures, 1);
}

TEST_F(OnboardingShotCapture, FailsWhenTheReportedStampNeverReachesTheScreen) {
  struct Case {
    ScreenFrame shown;
    const char* error;
  };
  const Case cases[] = {
      {{150, 1}, "stamp 2 of 'whereZanvelLives' never reached the screen (its corner showed 1)"},
      {{150, 0}, "stamp 2 of 'whereZanvelLives' never reached the screen (its corner showed no stamp)"},
      {{10, 2}, "stamp 2 of 'whereZanvelLives' never reached the screen (its corner showed nothing readable)"},
  };
  for (const Case& c : cases) {
    ScriptedScreen screen(std::deque<ScreenFrame>{c.shown});
    ShotContext context = context_for(screen);
    auto shot = capture_step(context, "whereZanvelLives", 2);
    ASSERT_FALSE(shot.has_value());
    EXPECT_EQ(shot.error(), c.error);
    EXPECT_GT(screen.captures, 1) << "captured again until the deadline";
    EXPECT_FALSE(std::filesystem::exists(folder_ / "whereZanvelLives.png"));
  }
}

}  // namespace
}  // namespace zanvel::selftest::onboarding_shots
