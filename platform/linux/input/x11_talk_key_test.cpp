// The talk key on the test display, driven by XTest keys.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "core/agent/talk_driver.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "platform/linux/input/x11_talk_key.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::input {
namespace {

using agent::TalkGesture;
using desktop::TalkKeyKind;
using namespace std::chrono_literals;

class TalkKeyOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    auto x = x11::XConnection::open();
    ASSERT_TRUE(x);
    x_ = *x;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    right_control_ = XKeysymToKeycode(display, XK_Control_R);
    letter_c_ = XKeysymToKeycode(display, XK_c);
    XCloseDisplay(display);
  }

  void key(std::uint8_t keycode, bool down) {
    xcb_test_fake_input(x_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x_->sync();
  }
  void tap() {
    key(right_control_, true);
    std::this_thread::sleep_for(50ms);
    key(right_control_, false);
  }
  void control_c() {
    key(right_control_, true);
    key(letter_c_, true);
    key(letter_c_, false);
    key(right_control_, false);
  }

  std::shared_ptr<x11::XConnection> x_;
  std::uint8_t right_control_ = 0;
  std::uint8_t letter_c_ = 0;
};

std::vector<TalkKeyKind> kinds_within(runtime::Receiver<desktop::TalkKeyEvent>& events,
                                      std::size_t count) {
  std::vector<TalkKeyKind> kinds;
  runtime::testing::eventually(
      [&] {
        while (auto event = events.try_recv()) {
          kinds.push_back(event->kind);
        }
        return kinds.size() >= count;
      },
      5s);
  return kinds;
}

TEST_F(TalkKeyOnDisplay, ReportsRightControlAndKeysPressedWithIt) {
  X11TalkKey port;
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(64);
  auto guard = port.start(std::move(sender));
  ASSERT_TRUE(guard) << guard.error().message();
  tap();
  key(letter_c_, true);  // not held: nothing
  key(letter_c_, false);
  control_c();
  auto kinds = kinds_within(events, 5);
  EXPECT_EQ(kinds, (std::vector{TalkKeyKind::Press, TalkKeyKind::Release, TalkKeyKind::Press,
                                TalkKeyKind::OtherKey, TalkKeyKind::Release}));
}

TEST_F(TalkKeyOnDisplay, StoppingEndsTheEventChannel) {
  X11TalkKey port;
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(64);
  auto guard = port.start(std::move(sender));
  ASSERT_TRUE(guard);
  EXPECT_FALSE(events.is_closed());
  guard->reset();
  EXPECT_TRUE(events.is_closed());
}

// The display's talk key, telling when the driver has its watch up.
class StartTellingTalkKey final : public desktop::TalkKeyPort {
 public:
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(
      runtime::Sender<desktop::TalkKeyEvent> events) override {
    auto guard = port_.start(std::move(events));
    started_.set_value();
    return guard;
  }
  bool wait_started(std::chrono::milliseconds limit) {
    return started_future_.wait_for(limit) == std::future_status::ready;
  }

 private:
  X11TalkKey port_;
  std::promise<void> started_;
  std::future<void> started_future_ = started_.get_future();
};

TEST_F(TalkKeyOnDisplay, GivesTapHoldAndControlCGestures) {
  auto created = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  ASSERT_TRUE(created);
  auto runtime = std::move(*created);
  StartTellingTalkKey port;
  auto [sender, gestures] = runtime::channel<TalkGesture>(agent::kGestureQueueCapacity);
  auto task = runtime::spawn(
      *runtime, agent::run_talk_driver(port, [] { return agent::TalkRoute::Voice; },
                                       std::move(sender)));
  ASSERT_TRUE(port.wait_started(10s)) << "the driver never started its watch";
  auto next = [&] {
    auto gesture = runtime::testing::run_bounded(*runtime, gestures.recv(), 5s);
    return gesture && *gesture ? std::optional<TalkGesture>(**gesture) : std::nullopt;
  };
  control_c();
  tap();
  EXPECT_EQ(next(), TalkGesture::Toggle) << "right Ctrl+C gives nothing, the tap toggles";
  key(right_control_, true);
  std::this_thread::sleep_for(600ms);
  key(right_control_, false);
  EXPECT_EQ(next(), TalkGesture::HoldStarted);
  EXPECT_EQ(next(), TalkGesture::HoldReleased);
  task.abort();
}

TEST(TalkKey, IsUnavailableWithoutADisplay) {
  const char* saved = std::getenv("DISPLAY");
  std::string display = saved ? saved : "";
  setenv("DISPLAY", ":4999", 1);
  X11TalkKey port;
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(4);
  auto guard = port.start(std::move(sender));
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(guard);
  EXPECT_EQ(guard.error().message(), "talk key is not available here: no X display answers");
  EXPECT_TRUE(events.is_closed());
}

}  // namespace
}  // namespace zanvel::platform::input
