#include <gtest/gtest.h>

#include <atomic>

#include "core/desktop/memory_ports.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing.h"
#include "core/screen/screen_service.h"

namespace zanvel::screen {
namespace {

using namespace std::chrono_literals;

// A 240 × 135 display whose frames differ from the previous one in `changing` cells of the
// settle grid (one pixel a cell).
class FlickeringScreen : public desktop::MemoryScreen {
 public:
  explicit FlickeringScreen(std::size_t changing) : changing_(changing) {
    set_displays({{"X", {0, 0, 240, 135}, 1, 1}});
  }
  desktop::PortResult<desktop::CapturedFrame> capture_display(
      const desktop::CaptureRequest& request) override {
    auto frame = MemoryScreen::capture_display(request);
    std::size_t n = captures_++;
    for (std::size_t i = 0; i < changing_ && n % 2 == 1; ++i) {
      frame->pixels[i * 4] = frame->pixels[i * 4 + 1] = frame->pixels[i * 4 + 2] = 0;
    }
    return frame;
  }
  std::size_t captures() const { return captures_; }

 private:
  std::size_t changing_;
  std::atomic<std::size_t> captures_{0};
};

class SettleWait : public runtime::testing::RuntimeFixture {
 protected:
  void TearDown() override { runtime::clock::resume(); }

  std::size_t captures_for(std::size_t changing, runtime::Clock::duration limit) {
    auto port = std::make_shared<FlickeringScreen>(changing);
    ScreenService service(port, nullptr);
    runtime::clock::pause(runtime::AutoAdvance::On, *runtime_);
    auto done = runtime::testing::run_bounded(*runtime_, service.wait_until_settled(*runtime_, limit));
    EXPECT_TRUE(done) << done.error();
    return port->captures();
  }
};

TEST_F(SettleWait, ShortLimitCapturesNothing) { EXPECT_EQ(captures_for(32400, 150ms), 0u); }

TEST_F(SettleWait, NeverSettlingEndsAtTheFirstPassPastTheLimit) {
  // Passes start at 150, 250, ... 1150 ms; the one at 1250 ms sees the limit.
  EXPECT_EQ(captures_for(32400, 1200ms), 11u);
}

TEST_F(SettleWait, SettlesBelowTheChangedShare) {
  EXPECT_EQ(captures_for(64, 1200ms), 2u) << "64 of 32400 cells is below 0.002";
  EXPECT_EQ(captures_for(65, 1200ms), 11u) << "65 cells is not";
}

}  // namespace
}  // namespace zanvel::screen

namespace zanvel::screen {
namespace {

class AsyncCapture : public runtime::testing::RuntimeFixture {};

TEST_F(AsyncCapture, JpegOfTheTargetOrNothing) {
  auto port = std::make_shared<desktop::MemoryScreen>();
  port->set_displays({{"A", {0, 0, 200, 100}, 1, 4}});
  ScreenService service(port, nullptr);
  auto jpeg = runtime::testing::run_bounded(*runtime_, service.capture_fraction(*runtime_, 100, 0.0f));
  ASSERT_TRUE(jpeg && *jpeg);
  auto decoded = decode_image(**jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 100u);
  EXPECT_EQ(service.last_shot(), (LastShot{{0, 0, 200, 100}, 1, 4}));
  EXPECT_EQ(service.shot_geometry(), service.last_shot());
  port->set_failure(desktop::InputActionError::failed("capture", "gone"));
  auto failed = runtime::testing::run_bounded(*runtime_, service.capture(*runtime_, 100, 70));
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, std::nullopt);
}

}  // namespace
}  // namespace zanvel::screen

namespace zanvel::screen {
namespace {

TEST(JpegPercent, ClampsTheFractionAndRoundsHalvesAway) {
  struct Case {
    float quality;
    int percent;
  };
  for (const Case& c : std::vector<Case>{{-1.0f, 5}, {0.0f, 5}, {0.04f, 5}, {0.125f, 13}, {0.6f, 60}, {1.0f, 100},
                                         {3.0f, 100}}) {
    EXPECT_EQ(jpeg_percent(c.quality), c.percent) << c.quality;
  }
}

class FrameDisplay : public runtime::testing::RuntimeFixture {};

TEST_F(FrameDisplay, IsTheDisplayToCaptureNowUntilAFrameThenThatFramesDisplay) {
  auto port = std::make_shared<desktop::MemoryScreen>();
  port->set_displays({{"A", {0, 0, 200, 100}, 1, 4}, {"B", {200, 0, 200, 100}, 1, 5}});
  ScreenService service(port, nullptr);
  port->set_cursor(desktop::CursorPoint{250, 10});
  ASSERT_TRUE(service.shot_geometry());
  EXPECT_EQ(service.shot_geometry()->id, 5u);
  EXPECT_EQ(service.last_shot(), std::nullopt) << "asking does not record";

  auto jpeg = runtime::testing::run_bounded(*runtime_, service.capture_fraction(*runtime_, 100, 0.6f));
  ASSERT_TRUE(jpeg && *jpeg);
  port->set_cursor(desktop::CursorPoint{10, 10});
  ASSERT_TRUE(service.shot_geometry());
  EXPECT_EQ(service.shot_geometry()->id, 5u);
  EXPECT_EQ(service.shot_geometry()->rect, (desktop::Rect{200, 0, 200, 100}));
}

}  // namespace
}  // namespace zanvel::screen
