// Pointer and keyboard actions into the desktop fixture, read back from its input log.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <xcb/xtest.h>

#include "core/runtime/channel.h"
#include "platform/linux/input/x11_pointer.h"
#include "platform/linux/input/x11_talk_key.h"
#include "platform/linux/testing/desktop_fixture.h"

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace zanvel::platform::input {
namespace {

using desktop::InputKey;
using desktop::KeyKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class InputWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(monitors_.ok());
    auto x = x11::XConnection::open();
    ASSERT_TRUE(x);
    x_ = *x;
    pointer_ = std::make_unique<X11Pointer>(x_);
    ASSERT_TRUE(fixture_.ready());
  }

  std::vector<std::string> events_after(std::size_t count) {
    platform::testing::wait_for_log(fixture_.log(), [&](const auto& lines) {
      return lines.size() >= count + 1;
    });
    // Anything late would show up within a short while.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fixture_.events();
  }

  std::uint32_t left_ = screen::fnv1a("LEFT-1");
  std::uint32_t right_ = screen::fnv1a("RIGHT-1");
  platform::testing::TwoMonitors monitors_;
  platform::testing::DesktopFixture fixture_{
      {"pad:303030:0,0,960,1080", "rpad:404040:960,0,960,1080"}, true};
  std::shared_ptr<x11::XConnection> x_;
  std::unique_ptr<X11Pointer> pointer_;
};

TEST_F(InputWindow, ClicksDragsAndScrolls) {
  std::vector<std::pair<desktop::PointerAction, std::uint32_t>> actions = {
      {desktop::ClickAction{1, desktop::MouseButton::Left, {500, 500}}, left_},
      {desktop::ClickAction{2, desktop::MouseButton::Right, {0, 1000}}, right_},
      {desktop::DragAction{{100, 100}, {900, 900}}, left_},
      {desktop::ScrollAction{desktop::ScrollDirection::Down, 2, {500, 500}}, left_},
      {desktop::ScrollAction{desktop::ScrollDirection::Up, 1, {500, 500}}, right_}};
  for (const auto& [action, display] : actions) {
    ASSERT_TRUE(pointer_->perform(action, display));
    // Actions come one tool call at a time; the fixture handles each before the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_THAT(events_after(11),
              ElementsAre("press pad 1 480 540", "release pad 1 480 540", "press rpad 3 960 1079",
                          "release rpad 3 960 1079", "press rpad 3 960 1079",
                          "release rpad 3 960 1079", "press pad 1 96 108", "release pad 1 864 972",
                          "scroll pad down 480 540", "scroll pad down 480 540",
                          "scroll rpad up 1440 540"));
  auto missing = pointer_->perform(desktop::MoveAction{{1, 1}}, 77);
  EXPECT_EQ(missing.error().message(), "pointer input is not available here: display is not connected");
}

TEST_F(InputWindow, ChordsAndTextAlsoOutsideTheLayout) {
  std::vector<InputKey> chord = {InputKey::named(KeyKind::Ctrl), InputKey::named(KeyKind::Shift),
                                 InputKey::of_char(U'a')};
  ASSERT_TRUE(pointer_->perform(desktop::PressKeysAction{chord}, 77)) << "the display is ignored";
  ASSERT_TRUE(pointer_->perform(desktop::PressKeysAction{{InputKey::function(5)}}, 0));
  ASSERT_TRUE(pointer_->perform(desktop::TypeTextAction{"Hi é€"}, 0));
  auto keys = events_after(8);
  ASSERT_GE(keys.size(), 8u);
  EXPECT_EQ(keys[0], "key pad Control_L U+0000 -");
  EXPECT_EQ(keys[1], "key pad Shift_L U+0000 c");
  EXPECT_EQ(keys[2], "key pad A U+0041 cs");
  EXPECT_EQ(keys[3], "key pad F5 U+0000 -");
  std::vector<std::string> typed(keys.begin() + 4, keys.end());
  EXPECT_THAT(typed, ElementsAre("key pad Shift_L U+0000 -", "key pad H U+0048 s",
                                 "key pad i U+0069 -", "key pad space U+0020 -",
                                 "key pad eacute U+00E9 -", "key pad U+20AC U+20AC -"));
  // The spare keycode is unbound again.
  const xcb_setup_t* setup = xcb_get_setup(x_->get());
  std::uint8_t count = setup->max_keycode - setup->min_keycode + 1;
  x11::Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
      x_->get(), xcb_get_keyboard_mapping(x_->get(), setup->min_keycode, count), nullptr));
  ASSERT_TRUE(map);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map.get()); ++i) {
    EXPECT_NE(syms[i], 0x20acu);
    EXPECT_NE(syms[i], 0x010020acu);
    EXPECT_NE(syms[i], 0xe9u);
  }
}

TEST_F(InputWindow, TheFocusedWindowStillGetsEveryKeyWhileTheTalkKeyWatches) {
  X11TalkKey talk_key;
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(64);
  auto guard = talk_key.start(std::move(sender));
  ASSERT_TRUE(guard) << guard.error().message();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const auto right_control = static_cast<std::uint8_t>(XKeysymToKeycode(display, XK_Control_R));
  const auto letter_c = static_cast<std::uint8_t>(XKeysymToKeycode(display, XK_c));
  XCloseDisplay(display);
  auto key = [&](std::uint8_t code, bool down) {
    xcb_test_fake_input(x_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x_->sync();
  };
  key(right_control, true);  // right Ctrl+C, then a tap
  key(letter_c, true);
  key(letter_c, false);
  key(right_control, false);
  key(right_control, true);
  key(right_control, false);
  EXPECT_THAT(events_after(3), ElementsAre("key pad Control_R U+0000 -", "key pad c U+0063 c", "key pad Control_R U+0000 -"));
  std::size_t heard = 0;
  while (events.try_recv()) ++heard;
  EXPECT_EQ(heard, 5u) << "press, other key, release, press, release";
}

}  // namespace
}  // namespace zanvel::platform::input
