#include "app/onboarding_shots/shot_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/onboarding/ready.h"

#include "core/util/test_scratch.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;

// What the screen shows of the window's inside: a grey and the ready stamp in its corner.
struct ScreenFrame {
  std::uint8_t shade = 0;
  int stamp = 0;
};

constexpr std::uint32_t kScreenWidth = 8;
constexpr std::uint32_t kScreenHeight = 4;

// The window's inside, `width` x `height` at `scale`: `shade` with the stamp's pixels in its
// top-left corner darkened as the page's faint black draws them over that grey.
shots::RgbaImage window_pixels(ScreenFrame frame, std::uint32_t width, std::uint32_t height, int scale = 1) {
  shots::RgbaImage image{width, height, std::vector<std::uint8_t>(width * height * 4, frame.shade)};
  // WebKit drew the alpha k as k + 1.
  const auto darkened = static_cast<std::uint8_t>(
      std::lround(frame.shade * (255.0 - onboarding_actions::kReadyStampAlpha - 1) / 255.0));
  for (int bit = 0; bit < onboarding_actions::kReadyStampBits; ++bit) {
    if (((frame.stamp >> bit) & 1) == 0) continue;
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) {
        const std::size_t at = (static_cast<std::size_t>(dy) * width + bit * scale + dx) * 4;
        for (std::size_t channel = 0; channel < 3; ++channel) image.rgba[at + channel] = darkened;
      }
    }
  }
  return image;
}

// An 8 x 4 display whose captures come from a script; the last frame repeats. The window's
// inside starts one pixel into it on both axes.
class ScriptedScreen : public desktop::ScreenPort {
 public:
  explicit ScriptedScreen(std::deque<ScreenFrame> frames) : frames_(std::move(frames)) {}
  explicit ScriptedScreen(std::initializer_list<std::uint8_t> shades) {
    for (std::uint8_t shade : shades) frames_.push_back({shade, 0});
  }

  desktop::PortResult<std::vector<desktop::PlatformDisplay>> list_displays() override { return {}; }
  desktop::PortResult<desktop::CapturedFrame> capture_with_own_windows(const desktop::CaptureRequest& request) override {
    std::lock_guard lock(mutex_);
    ++captures;
    if (failure) return std::unexpected(*failure);
    const ScreenFrame shown = frames_.front();
    if (frames_.size() > 1) frames_.pop_front();
    desktop::CapturedFrame frame;
    frame.pixel_width = kScreenWidth;
    frame.pixel_height = kScreenHeight;
    frame.display = request.display.value_or(0);
    frame.pixels.assign(kScreenWidth * kScreenHeight * 4, shown.shade);
    const shots::RgbaImage inside = window_pixels(shown, kScreenWidth - 1, kScreenHeight - 1);
    for (std::uint32_t y = 0; y < inside.height; ++y) {
      std::copy_n(inside.rgba.begin() + y * inside.width * 4, inside.width * 4,
                  frame.pixels.begin() + ((y + 1) * kScreenWidth + 1) * 4);
    }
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
  std::deque<ScreenFrame> frames_;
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

TEST(OnboardingCapturedStamp, ReadsTheCornerAgainstThePixelsUnderIt) {
  struct Case {
    const char* what;
    std::uint8_t shade;
    int stamp;
    std::uint32_t width;
    std::uint32_t height;
    int scale;
    std::optional<int> read;
  };
  const Case cases[] = {
      {"the test display's grey, lowest bit", 128, 1, 7, 3, 1, 1},
      {"every other bit", 128, 21, 7, 3, 1, 21},
      {"every bit", 128, 31, 7, 3, 1, 31},
      {"white", 255, 10, 7, 3, 1, 10},
      {"a dim grey that still carries it", 60, 22, 7, 3, 1, 22},
      {"no stamp drawn", 128, 0, 7, 3, 1, 0},
      {"two screen pixels a page pixel", 128, 13, 12, 4, 2, 13},
      {"too dark to carry a stamp", 20, 31, 7, 3, 1, std::nullopt},
      {"narrower than the stamp", 128, 1, 4, 3, 1, std::nullopt},
      {"no row under the stamp", 128, 1, 7, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const shots::RgbaImage cut = window_pixels({c.shade, c.stamp}, c.width, c.height, c.scale);
    EXPECT_EQ(captured_stamp(cut, c.scale), c.read) << c.what;
  }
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
  const shots::RgbaImage shown = window_pixels({190, 2}, kScreenWidth - 1, kScreenHeight - 1);
  EXPECT_EQ(file_bytes(*second), *shots::encode_png(shown.width, shown.height, shown.rgba));
}

TEST_F(OnboardingShotCapture, TakesALaterStampAtOnceAcrossTheCycle) {
  ScriptedScreen screen(std::deque<ScreenFrame>{{150, 1}});
  ShotContext context = context_for(screen);
  // Stamp 1 follows 31; a screen a frame ahead of the report still shows it.
  EXPECT_TRUE(capture_step(context, "finale", onboarding_actions::kReadyStampCount).has_value());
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
