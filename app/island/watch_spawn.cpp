#include <cmath>
#include <thread>

#include "app/island/displays.h"
#include "app/island/live_state.h"
#include "app/island/placement.h"
#include "app/island/watch_loop.h"
#include "app/island/x_probe.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::island {
namespace {

// Posts the watch's window calls to the main thread; emits go straight through the shell.
class ShellOutlet final : public WatchOutlet {
 public:
  ShellOutlet(shell::Shell& app, std::string label) : app_(app), label_(std::move(label)) {}

  void take_whole_window() override {
    on_window([](shell::Shell&, shell::Window& window) { (void)window.set_click_through(shell::ClickThrough::Off); });
  }
  void restore_input_shape() override {
    on_window([](shell::Shell& app, shell::Window& window) { (void)apply_input_shape(app, window); });
  }
  void emit(std::string event, nlohmann::ordered_json payload) override {
    (void)app_.emit_to(label_, std::move(event), std::move(payload));
  }
  void set_full_screen(bool full_screen) override {
    if (!app_.states().get<IslandPlacementState>()) return;
    if (auto live = app_.states().get<LiveAppState>()) {
      live->update([full_screen](AppState& state) { state.full_screen_video = full_screen; });
    }
  }

 private:
  void on_window(void (*step)(shell::Shell&, shell::Window&)) {
    shell::post([&app = app_, label = label_, step] {
      if (auto window = app.window(label)) step(app, *window);
    });
  }

  shell::Shell& app_;
  std::string label_;
};

// Puts a window without a frame at the top centre of the primary monitor.
std::expected<void, shell::ShellError> place_top_centre(shell::Window& window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (display && !monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  auto size = window.inner_size();
  if (!size) return std::unexpected(size.error());
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const double x = std::round((area.width * scale - size->width) * 0.5 + area.x * scale);
  return window.set_position({static_cast<int>(x), area.y * scale});
}

// Clears the watch's life and wakes it when the window's widgets are destroyed (main thread).
std::shared_ptr<WatchLoop::Life> follow_life(shell::Window& window, std::shared_ptr<WindowWatch> watch) {
  struct Held {
    std::shared_ptr<WatchLoop::Life> life;
    std::shared_ptr<WindowWatch> watch;
  };
  auto life = std::make_shared<WatchLoop::Life>();
  auto* held = new Held{life, std::move(watch)};
  g_signal_connect_data(
      window.gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto& held = *static_cast<Held*>(data);
        {
          std::lock_guard lock(held.life->mutex);
          held.life->alive = false;
        }
        held.watch->wake();
      }),
      held, [](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, G_CONNECT_DEFAULT);
  return life;
}

}  // namespace

std::expected<void, shell::ShellError> spawn_watch_thread(shell::Shell& app, shell::Window& window,
                                                          const std::optional<IslandWindowFrame>& frame) {
  watch_of(app, window.label())->reset();
  const auto displays = list_displays();
  if (frame) {
    if (auto applied = apply_frame(app, window, *frame, displays); !applied) return applied;
  } else if (auto placed = place_top_centre(window); !placed) {
    return placed;
  }
  if (auto shaped = apply_input_shape(app, window); !shaped) return shaped;
  auto xid = window.native_handle();
  if (!xid) return std::unexpected(xid.error());
  auto probe = open_x_probe(*xid);
  if (!probe) return std::unexpected(shell::ShellError{"the watch cannot open the X display"});
  const std::string label = window.label();
  WatchSources sources;
  sources.displays = [&app, displays] {
    auto state = app.states().get<IslandPlacementState>();
    auto known = state ? state->displays() : std::vector<IslandDisplay>{};
    return known.empty() ? displays : known;
  };
  sources.hit_rects = [&app, label] {
    auto map = app.states().get<HitRectMap>();
    return map ? map->get(label) : std::vector<HitRect>{};
  };
  auto loop = std::make_shared<WatchLoop>(watch_of(app, label), label == "island", window.scale_factor().value_or(1),
                                          std::move(probe), std::make_unique<ShellOutlet>(app, label),
                                          std::move(sources));
  std::thread([loop, life = follow_life(window, watch_of(app, label))] { loop->run(*life); }).detach();
  return {};
}

}  // namespace zanvel::island
