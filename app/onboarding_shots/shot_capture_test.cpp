#include "app/onboarding_shots/shot_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <mutex>

#include "core/util/test_scratch.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;

// A 4 x 4 display whose captures come from a script; the last frame repeats.
class ScriptedScreen : public desktop::ScreenPort {
 public:
  explicit ScriptedScreen(std::deque<std::uint8_t> shades) : shades_(std::move(shades)) {}

  desktop::PortResult<std::vector<desktop::PlatformDisplay>> list_displays() override { return {}; }
  desktop::PortResult<desktop::CapturedFrame> capture_with_own_windows(const desktop::CaptureRequest& request) override {
    std::lock_guard lock(mutex_);
    ++captures;
    if (failure) return std::unexpected(*failure);
    const std::uint8_t shade = shades_.front();
    if (shades_.size() > 1) shades_.pop_front();
    desktop::CapturedFrame frame;
    frame.pixel_width = 4;
    frame.pixel_height = 4;
    frame.display = request.display.value_or(0);
    frame.pixels.assign(4 * 4 * 4, shade);
    // The top-left pixel lies outside the window: it must not change the cut.
    frame.pixels[0] = static_cast<std::uint8_t>(captures);
    return frame;
  }
  desktop::PortResult<desktop::CapturedFrame> capture_display(const desktop::CaptureRequest& request) override {
    return capture_with_own_windows(request);
  }
  desktop::PortResult<std::optional<std::uint32_t>> display_under_cursor() override { return std::nullopt; }
  desktop::PortResult<std::optional<desktop::CursorPoint>> cursor_position() override { return std::nullopt; }

  int captures = 0;
  std::optional<desktop::InputActionError> failure;

 private:
  std::mutex mutex_;
  std::deque<std::uint8_t> shades_;
};

class OnboardingShotCapture : public testing::Test {
 protected:
  ShotContext context_for(ScriptedScreen& screen) {
    ShotContext context;
    context.screen = &screen;
    context.display = 7;
    context.display_x = 100;
    context.display_y = 50;
    // The window's inside starts one pixel into the display on both axes.
    context.window_place = [] {
      return std::expected<WindowPlace, std::string>(WindowPlace{101, 51, 3, 3, 100, 50});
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
  auto first = capture_step(context, "whatIsZanvel");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, folder_ / "whatIsZanvel.png");
  auto second = capture_step(context, "whereZanvelLives");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(std::filesystem::exists(folder_ / "whereZanvelLives.png"));
  EXPECT_EQ(context.seen.size(), 2u);
  EXPECT_EQ(screen.captures, 2);
}

TEST_F(OnboardingShotCapture, CapturesAgainUntilThePageRepaints) {
  ScriptedScreen screen({10, 10, 10, 30});
  ShotContext context = context_for(screen);
  ASSERT_TRUE(capture_step(context, "micCheck").has_value());
  context.repaint_window = 10s;
  ASSERT_TRUE(capture_step(context, "micCheck-completed").has_value());
  EXPECT_EQ(screen.captures, 4);
}

TEST_F(OnboardingShotCapture, FailsOnAFrameThatNeverChangesNamingTheEarlierShot) {
  ScriptedScreen screen({10});
  ShotContext context = context_for(screen);
  ASSERT_TRUE(capture_step(context, "whatIsZanvel").has_value());
  auto stale = capture_step(context, "whereZanvelLives");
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
  auto failed = capture_step(context, "finale");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("capture finale failed: ")) << failed.error();

  screen.failure.reset();
  context.window_place = [] { return std::expected<WindowPlace, std::string>(std::unexpected("window gone")); };
  EXPECT_EQ(capture_step(context, "finale").error(), "window gone");
}

}  // namespace
}  // namespace zanvel::selftest::onboarding_shots
