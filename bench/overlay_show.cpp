// How fast a reused overlay shows: the cursor halo from its request to the X map of its window,
// beside a bare GTK window's show-to-map in the same run (the halo's cold first show printed
// too), in alternating rounds. Goal: the reused halo at most 2x the bare window's map. Exits 1 when
// the goal is missed.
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
#include "bench/verdict.h"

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

// One bare GTK window, shown and hidden again for each sample.
class BareWindow {
 public:
  BareWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    gtk_window_set_default_size(GTK_WINDOW(window_), 240, 240);
    g_signal_connect(window_, "map-event", G_CALLBACK(MapWatch::on_map), &watch_);
  }
  ~BareWindow() { gtk_widget_destroy(window_); }
  BareWindow(const BareWindow&) = delete;
  BareWindow& operator=(const BareWindow&) = delete;

  // Show-to-map in milliseconds.
  double show() {
    watch_.mapped = false;
    const auto start = Clock::now();
    gtk_widget_show(window_);
    shell::testing::pump_until([&] { return watch_.mapped; }, 5s);
    const double took = ms_since(start);
    gtk_widget_hide(window_);
    shell::testing::pump_for(50ms);
    return took;
  }

 private:
  GtkWidget* window_;
  MapWatch watch_;
};

// Request-to-map of the halo, waiting for its own hide 1.1 s after the request; the first show
// creates the window and its page.
class HaloWindow {
 public:
  explicit HaloWindow(shell::Shell& app) : app_(app) {}

  double show() {
    watch_.mapped = false;
    const auto start = Clock::now();
    cursor_halo::request(app_, 300, 300, false);
    shell::testing::pump_until([&] {
      auto window = app_.window(windows::kCursorHaloLabel);
      if (window && !connected_) {
        g_signal_connect(window->gtk_window(), "map-event", G_CALLBACK(MapWatch::on_map), &watch_);
        connected_ = true;
      }
      return watch_.mapped;
    }, 20s);
    const double took = ms_since(start);
    shell::testing::pump_until([&] { return !app_.window(windows::kCursorHaloLabel)->is_visible().value_or(false); }, 3s);
    return took;
  }

 private:
  shell::Shell& app_;
  MapWatch watch_;
  bool connected_ = false;
};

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
  std::vector<double> bare, reused;
  double cold = 0;
  {
    BareWindow bare_window;
    HaloWindow halo(**app);
    cold = halo.show();
    bare_window.show();
    // Alternating rounds, the order turned each round.
    for (int i = 0; i < rounds; ++i) {
      if (i % 2 == 0) {
        bare.push_back(bare_window.show());
        reused.push_back(halo.show());
      } else {
        reused.push_back(halo.show());
        bare.push_back(bare_window.show());
      }
    }
  }
  const double bare_ms = median(bare);
  const double halo_ms = median(reused);
  std::printf("show to X map, median of %d alternating rounds\n", rounds);
  std::printf("  bare GTK window:           %7.2f ms\n", bare_ms);
  std::printf("  cursor halo, reused:       %7.2f ms\n", halo_ms);
  std::printf("  cursor halo, cold first:   %7.2f ms\n", cold);
  bench::Verdicts verdicts;
  verdicts.at_most("reused halo / bare window", halo_ms / bare_ms, 2.0);
  app->reset();
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
