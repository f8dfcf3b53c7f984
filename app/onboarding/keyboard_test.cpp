// The onboarding page in its window, driven from the keyboard as a user does: the first step's
// forward button takes Tab and Enter, and the window grows to the next step's size; Escape on the
// end panel closes the window.
#include <cmath>

#include <gtest/gtest.h>

#include "app/onboarding/bridge.h"
#include "app/onboarding/onboarding_app_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "core/util/test_scratch.h"

// Last: Xlib's macros would rename the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

void tap(KeySym key) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

TEST(OnboardingKeyboard, TabAndEnterOnTheFirstStepGrowTheWindow) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  testing::OnboardingApp onboarding;
  ASSERT_EQ(onboarding.failure(), "");
  shell::Shell* app = &onboarding.app();
  const auto opened = onboarding.open_from_command_line({"/opt/zanvel"});
  ASSERT_NE(opened.window, nullptr) << "the page never reported itself drawn";
  EXPECT_EQ(opened.step, "whatIsZanvel");
  const auto& window = opened.window;
  (void)window->set_focus();
  shell::testing::pump_for(300ms);
  tap(XK_Tab);
  shell::testing::pump_for(100ms);
  tap(XK_Return);
  auto height = [&] {
    auto size = window->inner_size();
    auto scale = window->scale_factor();
    return size && scale ? std::lround(size->height / *scale) : 0;
  };
  EXPECT_TRUE(pump_until([&] { return height() == 496; }, 10s)) << height();
  EXPECT_EQ(app->states().get<onboarding_bridge::OnboardingBridge>()->snapshot().stage,
            onboarding::Stage::pre_sign_in(onboarding::PreSignInStep::WhereZanvelLives));
}

TEST(OnboardingKeyboard, EscapeOnTheEndPanelClosesTheWindow) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  testing::OnboardingApp onboarding;
  ASSERT_EQ(onboarding.failure(), "");
  shell::Shell* app = &onboarding.app();
  const auto opened = onboarding.open_from_command_line({"/opt/zanvel", "--zanvel-step", "completed"});
  ASSERT_NE(opened.window, nullptr) << "the page never reported itself drawn";
  EXPECT_EQ(opened.step, "completed");
  (void)opened.window->set_focus();
  shell::testing::pump_for(300ms);
  tap(XK_Escape);
  EXPECT_TRUE(pump_until([&] { return app->window("onboarding") == nullptr; }, 10s)) << "Escape left the end panel open";
}

}  // namespace
}  // namespace zanvel::onboarding_actions
