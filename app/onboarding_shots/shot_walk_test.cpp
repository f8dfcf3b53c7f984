// The shot walk's resize: a state pushed with a resize reaches the page once the page has the
// new viewport, so that the frame it reports is laid out at the shot's size. Under the test
// display.
#include "app/onboarding_shots/shot_walk.h"

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/onboarding/launch.h"
#include "app/onboarding/onboarding_app_for_tests.h"
#include "app/onboarding/ready.h"
#include "app/onboarding_shots/shot_states.h"
#include "app/selftest/app_handle.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"

// GTK and WebKit last: their X11 headers define macros that clash with the headers above.
#include <webkit2/webkit2.h>

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

// The script's value as text, or none when it failed.
std::optional<std::string> evaluate(shell::Window& window, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::optional<std::string> text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      window.web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* outcome = static_cast<Outcome*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          gchar* text = jsc_value_to_string(value);
          outcome->text = text;
          g_free(text);
          g_object_unref(value);
        }
        outcome->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; }, 10s);
  return outcome.text;
}

TEST(OnboardingShotWalk, AStatePushedWithAResizeFindsThePageAtTheNewSize) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  onboarding_actions::testing::OnboardingApp onboarding;
  ASSERT_EQ(onboarding.failure(), "");
  shell::Shell& app = onboarding.app();
  int reports = 0;
  const auto listener = onboarding_actions::listen_onboarding_ready(app, [&](const auto&) { ++reports; });
  onboarding_actions::start_from_command_line(app, {"zanvel", "--zanvel-step", "micCheck"});
  ASSERT_TRUE(pump_until([&] { return reports > 0; }, 20s));
  auto window = app.window(windows::kOnboardingLabel);
  ASSERT_NE(window, nullptr);
  // The page's viewport at each state it receives.
  ASSERT_EQ(evaluate(*window,
                     "window.__viewports = []; window.__zanvelShell.listen('onboarding-state', () => "
                     "window.__viewports.push(innerWidth + 'x' + innerHeight)); 1"),
            "1");

  auto state = base_state("whatIsZanvel");
  ASSERT_TRUE(state.has_value());
  const LogicalSize size = stage_size(*state);
  ASSERT_NE(gtk_widget_get_allocated_width(GTK_WIDGET(window->web_view())), static_cast<int>(size.width));
  const AppHandle handle = AppHandle::attach(app);
  WalkLinks links;
  links.set_bridge_state = [](const onboarding::OnboardingState&) -> std::expected<void, std::string> { return {}; };
  std::atomic<bool> pushed = false;
  std::expected<void, std::string> outcome;
  std::thread walker([&] {
    outcome = push_state(handle, links, *state, true);
    pushed = true;
  });
  const bool returned = pump_until([&] { return pushed.load(); }, 10s);
  if (!returned) handle.release();
  walker.join();
  ASSERT_TRUE(returned);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();

  std::optional<std::string> seen;
  pump_until([&] {
    seen = evaluate(*window, "window.__viewports.length ? window.__viewports[0] : ''");
    return seen && !seen->empty();
  }, 10s);
  EXPECT_EQ(seen, std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height)));
  handle.release();
  app.unlisten(listener);
}

}  // namespace
}  // namespace zanvel::selftest::onboarding_shots
