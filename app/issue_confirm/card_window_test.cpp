// The confirmation card's window under the test display: hidden until its page has loaded, then
// shown and focused. Skipped when no X11 display is available.
#include "app/issue_confirm/card_window.h"

#include <chrono>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::issue_confirm {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the card is shown once its page has loaded, and focused.
TEST(CardWindow, IsShownOnceItsPageHasLoadedAndFocused) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  auto record = context::build_context();
  ASSERT_TRUE(record.has_value()) << record.error().message;
  shell::AssetTable assets = record->assets;
  // Declared before the shell: closing the card with the shell declines it.
  bool declined = false;
  auto shell = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
  ASSERT_TRUE(shell.has_value()) << shell.error().message;
  shell::testing::ShownWhileLoading loading(**shell, assets, std::string(kCardLabel));
  window_surface(**shell)->show(7, [&declined] { declined = true; });
  ASSERT_TRUE(pump_until([&] { return (*shell)->window(kCardLabel) != nullptr; }));
  auto card = (*shell)->window(kCardLabel);
  loading.watch(card);
  EXPECT_FALSE(card->is_visible().value_or(true)) << "shown before its page loaded";
  ASSERT_TRUE(pump_until([&] { return loading.finished(); })) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
  EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(card->gtk_window())) == TRUE; }, 5s))
      << "never focused";
  EXPECT_FALSE(declined);
}

}  // namespace
}  // namespace zanvel::issue_confirm
