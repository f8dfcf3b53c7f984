// The watch's X probe against the test display: the pointer in root and window coordinates as the
// window and the pointer move, and the window's end seen without asking the server.
#include "app/island/x_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// X last: its headers define macros that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;

class XProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) GTEST_SKIP() << "no X11 display";
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 200, 150, 120, 80, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  void warp(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  ::Window window_ = 0;
};

// The pointer the probe tells once it shows `x`, `y` on the root, or the last it told by `within`.
std::optional<PointerState> pointer_at(DesktopProbe& probe, int x, int y, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (true) {
    auto pointer = probe.pointer();
    if ((pointer && pointer->x == x && pointer->y == y) || std::chrono::steady_clock::now() >= deadline) return pointer;
    std::this_thread::sleep_for(2ms);
  }
}

TEST_F(XProbeTest, ThePointerIsToldFromTheWindowWhereverTheWindowMoves) {
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  struct Case {
    int window_x, window_y, pointer_x, pointer_y;
  };
  for (const Case& c : {Case{200, 150, 230, 170}, Case{640, 400, 650, 405}, Case{0, 0, 300, 10}}) {
    XMoveWindow(display_, window_, c.window_x, c.window_y);
    warp(c.pointer_x, c.pointer_y);
    ASSERT_TRUE(probe->window_exists());
    // A warp sends no raw motion: the probe reads the pointer again within its refresh time.
    const auto pointer = pointer_at(*probe, c.pointer_x, c.pointer_y, 1s);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->x, c.pointer_x);
    EXPECT_EQ(pointer->y, c.pointer_y);
    EXPECT_EQ(pointer->window_x, c.pointer_x - c.window_x) << "window at " << c.window_x;
    EXPECT_EQ(pointer->window_y, c.pointer_y - c.window_y) << "window at " << c.window_x;
  }
}

TEST_F(XProbeTest, APointerMotionIsSeenAtOnceAndAButtonToo) {
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  warp(210, 160);
  ASSERT_TRUE(pointer_at(*probe, 210, 160, 1s));
  // Well inside the refresh time of a pointer that seems still.
  XTestFakeMotionEvent(display_, -1, 250, 190, CurrentTime);
  XSync(display_, False);
  auto moved = pointer_at(*probe, 250, 190, 150ms);
  ASSERT_TRUE(moved);
  EXPECT_EQ(std::pair(moved->window_x, moved->window_y), std::pair(50.0, 40.0));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  const auto down = [&] {
    const auto pointer = probe->pointer();
    return pointer && pointer->button_down;
  };
  const auto deadline = std::chrono::steady_clock::now() + 150ms;
  while (!down() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  const bool seen_down = down();
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  EXPECT_TRUE(seen_down);
}

TEST_F(XProbeTest, TheWindowsEndIsSeenAndThePointerIsNoLongerRead) {
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  EXPECT_TRUE(probe->window_exists());
  XDestroyWindow(display_, window_);
  XSync(display_, False);
  window_ = 0;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (probe->window_exists() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(probe->window_exists());
  EXPECT_FALSE(probe->pointer());
}

TEST_F(XProbeTest, AWindowGoneBeforeTheProbeOpensDoesNotExist) {
  const ::Window gone = window_;
  XDestroyWindow(display_, gone);
  XSync(display_, False);
  window_ = 0;
  auto probe = open_x_probe(gone);
  ASSERT_TRUE(probe);
  EXPECT_FALSE(probe->window_exists());
}

}  // namespace
}  // namespace zanvel::island
