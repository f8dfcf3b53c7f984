// The watch's X probe against the test display: the pointer in root and window coordinates as the
// window and the pointer move, and the window's end seen without asking the server.
#include "app/island/x_probe.h"

#include <gtest/gtest.h>

#include "app/island/displays.h"

#include <chrono>
#include <functional>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

// X last: its headers define macros that clash with the headers above.
#include <X11/Xatom.h>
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

// How a window that covers the 1920 x 1080 test screen is framed by the window manager (openbox).
enum class Frame {
  NoneAsked,     // the program asks for no decorations (Motif hints): no frame at all
  UserUntitled,  // the user took the decorations away: openbox keeps a 1 px border
  Maximised,     // maximised with its title bar
};

// A managed window of another program, made active by the window manager.
class CoveringWindow {
 public:
  CoveringWindow(Display* display, Frame frame) : display_(display) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1920, 1080, 0, 0, 0);
    if (frame == Frame::NoneAsked) {
      const long hints[5] = {2, 0, 0, 0, 0};  // decorations: none
      const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
      XChangeProperty(display_, window_, motif, motif, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints), 5);
    }
    XMapWindow(display_, window_);
    XSync(display_, False);
    if (frame == Frame::UserUntitled) {
      send_to_window_manager("_NET_WM_STATE", {1, static_cast<long>(atom("_OB_WM_STATE_UNDECORATED")), 0, 1});
    } else if (frame == Frame::Maximised) {
      send_to_window_manager("_NET_WM_STATE", {1, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                                               static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 1});
    }
    send_to_window_manager("_NET_ACTIVE_WINDOW", {1, CurrentTime, 0, 0});
  }
  ~CoveringWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

  ::Window id() const { return window_; }

  // Asks for the whole screen again, as a window that lost its title bar stays its old size.
  void cover() {
    XMoveResizeWindow(display_, window_, 0, 0, 1920, 1080);
    XSync(display_, False);
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void send_to_window_manager(const char* message, std::initializer_list<long> values) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = atom(message);
    event.xclient.format = 32;
    int i = 0;
    for (long value : values) event.xclient.data.l[i++] = value;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
  }

  Display* display_;
  ::Window window_ = 0;
};

// The 32-bit values of `window`'s property `property`.
std::vector<unsigned long> read_cardinals(Display* display, ::Window window, const char* property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 8, False, type, &actual, &format,
                         &count, &after, &data) == Success && data != nullptr) {
    const auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
    XFree(data);
  }
  return out;
}

bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A window that covers its monitor without a title bar is full screen whatever border the window
// manager leaves it; one with a title bar covers a monitor without a panel only maximised.
TEST_F(XProbeTest, ACoveringWindowIsFullScreenWhenItHasNoTitleBar) {
  const auto displays = build_displays({{{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}}, 0});
  auto probe = open_x_probe(window_);
  ASSERT_TRUE(probe);
  struct Case {
    Frame frame;
    const char* what;
    std::optional<std::string> display;
  };
  const Case cases[] = {
      {Frame::NoneAsked, "no decorations asked", "screen"},
      {Frame::UserUntitled, "undecorated with a border", "screen"},
      {Frame::Maximised, "maximised with a title bar", std::nullopt},
  };
  const ::Window root = DefaultRootWindow(display_);
  for (const Case& c : cases) {
    CoveringWindow covering(display_, c.frame);
    std::vector<unsigned long> extents;
    ASSERT_TRUE(wait_for([&] {
      const auto active = read_cardinals(display_, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
      extents = read_cardinals(display_, covering.id(), "_NET_FRAME_EXTENTS", XA_CARDINAL);
      return !active.empty() && active[0] == covering.id() && extents.size() == 4;
    })) << c.what << ": the window manager never made the window active";
    std::optional<ActiveWindowInfo> active;
    // The window manager's frame and size may land after the activation.
    wait_for([&] {
      extents = read_cardinals(display_, covering.id(), "_NET_FRAME_EXTENTS", XA_CARDINAL);
      active = probe->foreign_active_window();
      const bool bordered = c.frame != Frame::UserUntitled || (extents.size() == 4 && extents[2] == 1);
      const bool covers = active && active->width >= 1920 && active->height >= 1080;
      if (bordered && !covers && c.frame == Frame::UserUntitled) covering.cover();
      return bordered && covers;
    });
    ASSERT_TRUE(active) << c.what;
    EXPECT_EQ(full_screen_display(*active, displays), c.display)
        << c.what << ": " << active->x << "," << active->y << " " << active->width << "x" << active->height
        << ", top frame extent " << (extents.size() == 4 ? static_cast<long>(extents[2]) : -1);
  }
}

}  // namespace
}  // namespace zanvel::island
