// The onboarding window over another program's window, clicked as a user clicks: the permission
// card takes the clicks on it, and a click on the transparent rest of its window reaches the
// window below.
#include <gtest/gtest.h>

#include "app/onboarding/onboarding_app_for_tests.h"
#include "app/shell/evaluate_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"

// Last: Xlib's macros would rename the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_for;
using shell::testing::pump_until;

// A window of another program under the onboarding, covering the screen, that counts its clicks.
class WindowBelow {
 public:
  WindowBelow() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1920, 1080, 0, 0, 0);
    XSelectInput(display_, window_, ButtonPressMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~WindowBelow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // Clicks at (x, y) of the screen; true when the press reached this window.
  bool clicked_at(int x, int y) {
    XEvent event;
    while (XCheckWindowEvent(display_, window_, ButtonPressMask, &event)) {
    }
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    bool reached = false;
    pump_until([&] { return (reached = XCheckWindowEvent(display_, window_, ButtonPressMask, &event)); }, 1s);
    return reached;
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

TEST(OnboardingClickThrough, ClicksBesideThePermissionCardReachTheWindowBelow) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  WindowBelow below;
  ASSERT_TRUE(below.open());
  testing::OnboardingApp onboarding;
  ASSERT_EQ(onboarding.failure(), "");
  const auto opened = onboarding.open_from_command_line({"/opt/zanvel", "--zanvel-step", "notchPermissions"});
  ASSERT_NE(opened.window, nullptr) << "the page never reported itself drawn";
  const auto& window = opened.window;
  pump_for(500ms);
  // The card's box, and the bottom of the guide strip under it, from the page.
  const auto card = shell::testing::evaluate(*window, R"JS((() => {
    const r = document.querySelector(".onb-panel-perms").getBoundingClientRect();
    const all = document.querySelector(".onb-notch-wrap").getBoundingClientRect();
    return JSON.stringify([r.left, r.top, r.right, r.bottom, all.bottom]);
  })())JS");
  ASSERT_TRUE(card);
  const auto box = nlohmann::json::parse(*card);
  const auto origin = window->inner_position();
  ASSERT_TRUE(origin);
  const int left = origin->x + box[0].get<int>();
  const int top = origin->y + box[1].get<int>();
  const int right = origin->x + box[2].get<int>();
  const int bottom = origin->y + box[3].get<int>();
  const int strip_bottom = origin->y + box[4].get<int>();
  ASSERT_GT(top - origin->y, 20) << "the card fills its window";

  struct Case {
    const char* where;
    int x, y;
    bool reaches_below;
  };
  const Case cases[] = {
      {"above the card", (left + right) / 2, origin->y + 8, true},
      {"left of the card", origin->x + 4, (top + bottom) / 2, true},
      {"below the card and its guide", (left + right) / 2, strip_bottom + 12, true},
      {"on the card", (left + right) / 2, top + 12, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(below.clicked_at(c.x, c.y), c.reaches_below) << c.where;
  }
}

}  // namespace
}  // namespace zanvel::onboarding_actions
