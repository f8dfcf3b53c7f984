// The island against a real top panel (xfce4-panel) under the test display: a click on the panel
// raises the panel, and the island comes back above it; the island stays out of the task list
// and the pager. Skipped without an X11 display or without the panel program.
#include "app/island/stacking_guard.h"

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/island/island_window.h"
#include "app/shell/desktop_program_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "core/settings/settings_store.h"
#include "core/util/find_in_path.h"
#include "core/util/test_scratch.h"

// X11 last: its macros would clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

TEST(DockAbove, OnlyADockAfterTheIslandInTheStackCounts) {
  struct Case {
    std::vector<std::uint64_t> stacking;
    std::vector<std::uint64_t> docks;
    bool above;
  };
  const Case cases[] = {
      {{1, 2, 9}, {2}, false},
      {{1, 9, 2}, {2}, true},
      {{9, 1, 2}, {}, false},
      {{9, 1, 2, 3}, {3}, true},
      {{1, 2}, {2}, false},  // the island is not stacked yet
  };
  for (const Case& c : cases) EXPECT_EQ(dock_above(c.stacking, 9, c.docks), c.above) << c.stacking.size();
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

std::vector<unsigned long> property_list(Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  if (XGetWindowProperty(x_display(), window, XInternAtom(x_display(), name, False), 0, 4096, False, type, &actual,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  return out;
}

std::vector<unsigned long> stacking() {
  return property_list(DefaultRootWindow(x_display()), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

bool is_dock(unsigned long window) {
  const auto types = property_list(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  const Atom dock = XInternAtom(x_display(), "_NET_WM_WINDOW_TYPE_DOCK", False);
  return std::find(types.begin(), types.end(), dock) != types.end();
}

// Where in the stack (bottom to top) the island is, and the highest dock; -1 when absent.
std::pair<int, int> island_and_top_dock(unsigned long island) {
  const auto list = stacking();
  std::pair<int, int> at{-1, -1};
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    if (list[i] == island) at.first = i;
    if (is_dock(list[i])) at.second = i;
  }
  return at;
}

bool has_state(unsigned long window, const char* name) {
  const auto states = property_list(window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), XInternAtom(x_display(), name, False)) != states.end();
}

void click_at(int x, int y) {
  Display* display = x_display();
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Counts the window manager's changes of its stacking list while it lives.
struct StackingChanges {
  StackingChanges() {
    root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_event, this);
  }
  ~StackingChanges() { gdk_window_remove_filter(root, on_event, this); }
  static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<StackingChanges*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type == PropertyNotify &&
        event->xproperty.atom == XInternAtom(x_display(), "_NET_CLIENT_LIST_STACKING", False)) {
      ++self->count;
    }
    return GDK_FILTER_CONTINUE;
  }
  GdkWindow* root = nullptr;
  int count = 0;
};

TEST(IslandStacking, StaysAboveATopPanelAfterTheUserClicksThePanel) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  const char* path = std::getenv("PATH");
  if (!util::find_in_path("xfce4-panel", path ? path : "")) GTEST_SKIP() << "xfce4-panel is not installed";
  util::testing::ScratchDir home;
  auto record = context::build_context();
  ASSERT_TRUE(record);
  auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
  ASSERT_TRUE(built);
  auto app = std::move(*built);
  auto store = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(store);
  app->states().manage(*store);
  auto window = open_island_window(*app);
  ASSERT_TRUE(window) << window.error().message;
  ASSERT_TRUE(pump_until([&] { return (*window)->native_handle().has_value(); }));
  const unsigned long island = *(*window)->native_handle();
  ASSERT_TRUE(pump_until([&] { return island_and_top_dock(island).first >= 0; }, 5s));

  // The panel on a bus of its own, with its default layout (a top panel across the screen). It
  // starts no accessibility bus: that one's address would stay on the display after the test.
  const std::string config = "XDG_CONFIG_HOME=" + (home.path() / "config").string();
  const std::string cache = "XDG_CACHE_HOME=" + (home.path() / "cache").string();
  shell::testing::DesktopProgram panel({"dbus-run-session", "--", "xfce4-panel"},
                                       {config, cache, "NO_AT_BRIDGE=1"});
  ASSERT_TRUE(panel.started());
  ASSERT_TRUE(pump_until([&] { return island_and_top_dock(island).second >= 0; }, 20s)) << "no panel came up";
  EXPECT_TRUE(pump_until([&] {
    const auto at = island_and_top_dock(island);
    return at.first > at.second;
  }, 5s));

  StackingChanges changes;
  for (int round = 0; round < 3; ++round) {
    const int seen = changes.count;
    click_at(300, 10);
    // The click raises the panel (one change of the stack); the island has to come back above it.
    EXPECT_TRUE(pump_until([&] {
      const auto at = island_and_top_dock(island);
      return changes.count > seen && at.first > at.second;
    }, 5s)) << "round " << round;
  }
  EXPECT_TRUE(has_state(island, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has_state(island, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(has_state(island, "_NET_WM_STATE_SKIP_PAGER"));
  ASSERT_TRUE((*window)->close());
}

}  // namespace
}  // namespace zanvel::island
