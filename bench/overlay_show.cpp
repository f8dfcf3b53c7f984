// How fast a reused overlay shows: the cursor halo from its request to the X map of its window,
// beside a bare GTK window's show-to-map in the same run (the halo's cold first show printed
// too). Goal: the reused halo at most 2x the bare window's map.
// Run under a display: scripts/with-display.sh build/bench/overlay_show [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/context/context.h"
#include "app/cursor_halo/halo.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
using Clock = std::chrono::steady_clock;

struct MapWatch {
  bool mapped = false;
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MapWatch*>(data)->mapped = true;
    return FALSE;
  }
};

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Show-to-map of one bare GTK window, shown and hidden `rounds` times.
std::vector<double> bare_maps(int rounds) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 240);
  MapWatch watch;
  g_signal_connect(window, "map-event", G_CALLBACK(MapWatch::on_map), &watch);
  std::vector<double> out;
  for (int i = 0; i <= rounds; ++i) {
    watch.mapped = false;
    const auto start = Clock::now();
    gtk_widget_show(window);
    shell::testing::pump_until([&] { return watch.mapped; }, 5s);
    if (i > 0) out.push_back(ms_since(start));
    gtk_widget_hide(window);
    shell::testing::pump_for(50ms);
  }
  gtk_widget_destroy(window);
  return out;
}

// Request-to-map of the halo: the first (cold, creating the window and its page), then reused.
std::pair<double, std::vector<double>> halo_maps(shell::Shell& app, int rounds) {
  MapWatch watch;
  std::vector<double> out;
  double cold = 0;
  bool connected = false;
  for (int i = 0; i <= rounds; ++i) {
    watch.mapped = false;
    const auto start = Clock::now();
    cursor_halo::request(app, 300, 300, false);
    shell::testing::pump_until([&] {
      auto window = app.window(windows::kCursorHaloLabel);
      if (window && !connected) {
        g_signal_connect(window->gtk_window(), "map-event", G_CALLBACK(MapWatch::on_map), &watch);
        connected = true;
      }
      return watch.mapped;
    }, 20s);
    if (i == 0) {
      cold = ms_since(start);
    } else {
      out.push_back(ms_since(start));
    }
    // Wait for the hide 1.1 s after the request.
    shell::testing::pump_until([&] { return !app.window(windows::kCursorHaloLabel)->is_visible().value_or(false); }, 3s);
  }
  return {cold, out};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  char scratch[] = "/tmp/zanvel-overlay-show-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "overlay show: no display\n");
    return 2;
  }
  auto record = context::build_context();
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!record || !runtime) return 2;
  auto app = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
  if (!app) return 2;
  cursor_halo::install(**app, **runtime);
  // The page would say it is ready; the bench says so for it so that every request shows.
  (void)(*app)->states().get<cursor_halo::Halo>()->take_ready(runtime::now(), true);
  const auto bare = bare_maps(rounds);
  const auto [cold, reused] = halo_maps(**app, rounds);
  const double bare_ms = median(bare);
  const double halo_ms = median(reused);
  std::printf("show to X map, median of %d\n", rounds);
  std::printf("  bare GTK window:           %7.2f ms\n", bare_ms);
  std::printf("  cursor halo, reused:       %7.2f ms\n", halo_ms);
  std::printf("  cursor halo, cold first:   %7.2f ms\n", cold);
  std::printf("goal (reused at most 2x the bare window): %s\n", halo_ms <= 2 * bare_ms ? "met" : "missed");
  app->reset();
  (*runtime)->shutdown();
  return 0;
}
