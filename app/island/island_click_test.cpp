// The island's input shape under the test display, with the real island page: a click on the
// drop reaches the core as "island-pressed", a click beside it in the island's window falls
// through to the window below.
#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/context/context_shell_for_tests.h"
#include "app/island/drop_listeners.h"
#include "app/island/island_command.h"
#include "app/island/island_window.h"
#include "app/island/live_state.h"
#include "app/island/window_watch.h"
#include "app/shell/pump_for_tests.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

void click_at(int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// A shell whose pages reach the app's command table, as in the desktop app.
class IslandClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    auto record = context::build_context();
    ASSERT_TRUE(record);
    auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(), commands::CoreHandles{});
    auto built = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
    ASSERT_TRUE(built);
    shell_ = std::move(*built);
    dispatcher->attach_app(*shell_);
  }
  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(IslandClickTest, ADropClickIsPressedAndOneBesideItReachesTheWindowBelow) {  manage_live_state(*shell_, LiveAppState::for_shell(*shell_, AppState{}));
  register_drop_listeners(*shell_);
  auto island = open_island_window(*shell_);
  ASSERT_TRUE(island) << island.error().message;
  auto rects = [&] { return shell_->states().get<HitRectMap>()->get("island"); };
  ASSERT_TRUE(pump_until([&] { return !rects().empty(); }, 30s)) << "the page never reported its drop";
  // The page shrinks its window to the idle island's panel.
  EXPECT_TRUE(pump_until([&] {
    auto size = (*island)->inner_size();
    return size && size->width == 180 && size->height == 120;
  }, 5s));
  shell::testing::pump_for(300ms);
  const auto origin = (*island)->outer_position();
  ASSERT_TRUE(origin);
  const HitRect drop = rects().front();

  // A plain window under the island, where the island draws nothing.
  GtkWidget* below = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(below), 200, 200);
  gtk_window_move(GTK_WINDOW(below), origin->x, origin->y);
  gtk_widget_add_events(below, GDK_BUTTON_PRESS_MASK);
  int below_presses = 0;
  g_signal_connect(below, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) {
                     ++*static_cast<int*>(count);
                     return FALSE;
                   }),
                   &below_presses);
  gtk_widget_show_all(below);
  (void)(*island)->show();
  shell::testing::pump_for(700ms);

  const std::size_t before = context::testing::read_home_log().size();
  click_at(origin->x + drop.x + drop.width / 2, origin->y + drop.y + drop.height / 2);
  EXPECT_TRUE(pump_until([&] {
    return context::testing::read_home_log().find("bridge: outbound island-pressed", before) != std::string::npos;
  }, 5s));
  // The press held the pointer (the page grabs it for a possible drag); let the release's input
  // shape reach the X server before the next click.
  shell::testing::pump_for(200ms);
  // Inside the island's 180 x 120 window, beside and below its drop.
  click_at(origin->x + 160, origin->y + 80);
  EXPECT_TRUE(pump_until([&] { return below_presses > 0; }, 5s));
  gtk_widget_destroy(below);
}

}  // namespace
}  // namespace zanvel::island
