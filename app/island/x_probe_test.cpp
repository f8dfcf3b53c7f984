// The watch's X probe against the test display: the pointer in root and window coordinates as the
// window and the pointer move, and the window's end seen without asking the server.
#include "app/island/x_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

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

// How long the probe's wait lasted when `act` runs on another thread 50 ms into it.
template <typename Act>
std::chrono::milliseconds wait_ended_by(DesktopProbe& probe, int wake_fd, Act act) {
  (void)probe.take_desktop_change();
  std::thread actor([&] {
    std::this_thread::sleep_for(50ms);
    act();
  });
  const auto start = std::chrono::steady_clock::now();
  probe.wait(10s, wake_fd);
  const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  actor.join();
  return lasted;
}

TEST_F(XProbeTest, TheWaitEndsOnAPointerMotionAWakeOrTheDesktopsChange) {
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  EXPECT_TRUE(probe->take_desktop_change()) << "the first call tells a change";
  EXPECT_LT(wait_ended_by(*probe, -1, [&] {
              Display* other = XOpenDisplay(nullptr);
              XTestFakeMotionEvent(other, -1, 260, 200, CurrentTime);
              XCloseDisplay(other);
            }),
            5s);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  EXPECT_LT(wait_ended_by(*probe, wake, [&] {
              const std::uint64_t one = 1;
              (void)!write(wake, &one, sizeof one);
            }),
            5s);
  std::uint64_t left = 0;
  EXPECT_EQ(read(wake, &left, sizeof left), -1) << "the wait reads its wake";
  close(wake);
  ::Window moved = 0;
  // The other connection stays open until the checks: its end would destroy the window, a
  // second change.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_LT(wait_ended_by(*probe, -1, [&] {
              XSetWindowAttributes attributes{};
              attributes.override_redirect = True;
              moved = XCreateWindow(other, DefaultRootWindow(other), 10, 10, 50, 50, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWOverrideRedirect, &attributes);
              XMapWindow(other, moved);
              XFlush(other);
            }),
            5s);
  EXPECT_TRUE(probe->take_desktop_change());
  // Taken, the change is cleared: a later take reads false once the desktop is still (a program
  // of an earlier test on this display may still end a window of its own first).
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  bool cleared = !probe->take_desktop_change();
  while (!cleared && std::chrono::steady_clock::now() < deadline) {
    probe->wait(100ms, -1);
    cleared = !probe->take_desktop_change();
  }
  EXPECT_TRUE(cleared);
  XCloseDisplay(other);
}

TEST_F(XProbeTest, TheWaitOfAGoneWindowEndsAtOnce) {
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  XDestroyWindow(display_, window_);
  XSync(display_, False);
  window_ = 0;
  const auto start = std::chrono::steady_clock::now();
  probe->wait(std::nullopt, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(probe->window_exists());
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
