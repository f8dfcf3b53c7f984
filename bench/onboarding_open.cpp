// How fast the onboarding window opens: `open_onboarding_window` to the page's first
// "onboarding-ready" (handed on once the window has painted it), cold and warm, beside a bare GTK
// window with a WebKitGTK view that loads the same page to its first painted frame: the first
// paint of the window whose pixels show the page's drawing. (The view's first paint after the load
// commits comes before any of the page's scripts has run and shows only the view's background;
// the onboarding's figure is to its window showing the panel.) Cold: each
// figure is the first open of a program of its own (this one, started again), so that the
// onboarding and the bare view each start their web and network processes; the two alternate.
// Warm: later opens after a close in one program, in alternating rounds. Goal: the onboarding
// within 1.5x the bare view, cold and warm. Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/onboarding_open [rounds]
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/commands.h"
#include "app/onboarding/ready.h"
#include "app/onboarding/window.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "bench/verdict.h"

// GTK and WebKit last: their X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Whether the view's pixels, as the X server has them, show the page's dark panel in a column
// through its middle (the view's background and the window's are light).
constexpr int kDark = 64;

bool shows_page(GtkWidget* view) {
  GdkWindow* gdk = gtk_widget_get_window(view);
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  if (gdk == nullptr || width < 1 || height < 1) return false;
  int x = 0;
  int y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!gtk_widget_translate_coordinates(view, top, width / 2, 0, &x, &y)) return false;
  GdkPixbuf* column = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, 1, height);
  if (column == nullptr) return false;
  const int stride = gdk_pixbuf_get_rowstride(column);
  const guint8* pixels = gdk_pixbuf_read_pixels(column);
  bool drawn = false;
  for (int row = 0; row < height && !drawn; ++row) {
    const guint8* pixel = pixels + row * stride;
    drawn = pixel[0] < kDark && pixel[1] < kDark && pixel[2] < kDark;
  }
  g_object_unref(column);
  return drawn;
}

// A bare window whose view loads the page; the time to the first paint of the window, after the
// load committed, whose pixels show the page's drawing.
double bare_view_open(shell::Shell& app, const std::string& url) {
  struct Watch {
    GtkWidget* view = nullptr;
    bool committed = false;
    bool shown = false;
  } watch;
  const auto start = Clock::now();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 496, 476);
  GtkWidget* view = webkit_web_view_new_with_context(app.web_context());
  watch.view = view;
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Watch*>(data)->committed = true;
                   }), &watch);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            auto* w = static_cast<Watch*>(data);
                                            if (w->committed && !w->shown) w->shown = shows_page(w->view);
                                          }), &watch);
  shell::testing::pump_until([&] { return watch.shown; }, 30s);
  const double took = ms_since(start);
  g_signal_handler_disconnect(clock, painted);
  gtk_widget_destroy(window);
  shell::testing::pump_for(100ms);
  return took;
}

// The onboarding window from the open to its first ready report, then closed again.
double onboarding_open(shell::Shell& app, bool& ready) {
  ready = false;
  const auto start = Clock::now();
  (void)onboarding_actions::open_onboarding_window(app, onboarding::Stage{}, std::nullopt, true, false);
  shell::testing::pump_until([&] { return ready; }, 30s);
  const double took = ms_since(start);
  windows::close_onboarding(app);
  shell::testing::pump_until([&] { return app.window(windows::kOnboardingLabel) == nullptr; }, 5s);
  shell::testing::pump_for(100ms);
  return took;
}

constexpr std::string_view kColdSwitch = "--cold";
constexpr int kColdRounds = 5;

// This program started again to measure one cold open of `what` ("onboarding" or "bare"); its
// figure in milliseconds, or a negative number when it failed.
double cold_open_in_own_program(const char* self, const char* what) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string cold(kColdSwitch);
  std::string name(what);
  char* args[] = {const_cast<char*>(self), cold.data(), name.data(), nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; spawned == 0 && (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(pipe_ends[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // The page's console lines go to the same output: the figure has a line of its own.
  const auto line = output.find("COLD ");
  return line == std::string::npos ? -1 : std::atof(output.c_str() + line + 5);
}

}  // namespace

int main(int argc, char** argv) {
  const bool cold_child = argc > 2 && std::string_view(argv[1]) == kColdSwitch;
  const int rounds = !cold_child && argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  char scratch[] = "/tmp/zanvel-onboarding-open-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  std::vector<double> cold, bare_cold;
  if (!cold_child) {
    for (int i = 0; i < kColdRounds; ++i) {
      const bool onboarding_first = i % 2 == 0;
      const double first = cold_open_in_own_program(argv[0], onboarding_first ? "onboarding" : "bare");
      const double second = cold_open_in_own_program(argv[0], onboarding_first ? "bare" : "onboarding");
      if (first < 0 || second < 0) {
        std::fprintf(stderr, "onboarding open: a cold open failed\n");
        return 2;
      }
      cold.push_back(onboarding_first ? first : second);
      bare_cold.push_back(onboarding_first ? second : first);
    }
  }
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "onboarding open: no display\n");
    return 2;
  }
  auto record = context::build_context();
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!record || !runtime) return 2;
  auto table = std::make_shared<commands::CommandTable>();
  onboarding_actions::add_onboarding_commands(*table);
  auto dispatcher = std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, runtime->get()});
  auto app = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
  if (!app) return 2;
  dispatcher->attach_app(**app);
  auto settings = settings::SettingsStore::open(scratch, {});
  if (!settings) return 2;
  onboarding_bridge::BridgeServices services;
  services.settings = *settings;
  services.runtime = runtime->get();
  onboarding_bridge::OnboardingBridge::load(**app, scratch, std::move(services), {});
  bool ready = false;
  const auto listener = onboarding_actions::listen_onboarding_ready(**app, [&](const auto&) { ready = true; });
  const std::string url = windows::app_page_url("index.html?view=onboarding&clean=1");

  if (cold_child) {
    const double took = std::string_view(argv[2]) == "bare" ? bare_view_open(**app, url) : onboarding_open(**app, ready);
    std::printf("COLD %.3f\n", took);
    (*app)->unlisten(listener);
    app->reset();
    (*runtime)->shutdown();
    return 0;
  }
  // The first opens of this program start its processes; the warm rounds follow them.
  (void)onboarding_open(**app, ready);
  (void)bare_view_open(**app, url);
  std::vector<double> warm, bare;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      warm.push_back(onboarding_open(**app, ready));
      bare.push_back(bare_view_open(**app, url));
    } else {
      bare.push_back(bare_view_open(**app, url));
      warm.push_back(onboarding_open(**app, ready));
    }
  }
  const double warm_ms = median(warm);
  const double bare_ms = median(bare);
  const double cold_ms = median(cold);
  const double bare_cold_ms = median(bare_cold);
  std::printf("open to first drawn frame: cold, median of %d programs each; warm, median of %d alternating rounds\n",
              kColdRounds, rounds);
  std::printf("  onboarding, cold:             %8.2f ms\n", cold_ms);
  std::printf("  bare WebKitGTK view, cold:    %8.2f ms\n", bare_cold_ms);
  std::printf("  onboarding, warm:             %8.2f ms\n", warm_ms);
  std::printf("  bare WebKitGTK view, warm:    %8.2f ms\n", bare_ms);
  bench::Verdicts verdicts;
  verdicts.at_most("onboarding cold / bare view cold", cold_ms / bare_cold_ms, 1.5);
  verdicts.at_most("onboarding warm / bare view", warm_ms / bare_ms, 1.5);
  (*app)->unlisten(listener);
  app->reset();
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
