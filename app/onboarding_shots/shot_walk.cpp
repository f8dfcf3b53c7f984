#include "app/onboarding_shots/shot_walk.h"

#include <gtk/gtk.h>

#include "app/onboarding_shots/shot_capture.h"
#include "app/onboarding_shots/shot_states.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "app/windows/onboarding_window.h"
#include "app/windows/windows.h"
#include "core/runtime/oneshot.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;
using Step = std::expected<void, std::string>;
using WindowPtr = std::shared_ptr<shell::Window>;

constexpr auto kResizeWait = 5s;
constexpr auto kFirstReadyWait = 20s;
constexpr auto kReadyWait = 15s;

struct Display {
  std::uint32_t id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

std::expected<Display, std::string> first_display(desktop::ScreenPort& screen) {
  auto displays = screen.list_displays();
  if (!displays) return std::unexpected("displays failed: " + displays.error().message());
  if (displays->empty()) return std::unexpected("no primary display");
  const auto& first = displays->front();
  return Display{first.id, static_cast<std::int32_t>(first.rect.x), static_cast<std::int32_t>(first.rect.y)};
}

// The inside of the window: its origin on the screen (which the outer position misses by the
// frame) and its size, both physical.
std::expected<WindowPlace, std::string> read_place(const AppHandle& app, const WindowPtr& window, const Display& display) {
  return on_main_thread<WindowPlace>(
      app, "schedule onboarding metrics", "receive onboarding metrics",
      [window, display](shell::Shell&) -> TaskReply<WindowPlace> {
        if (window->is_closed()) return std::unexpected("onboarding window closed");
        GdkWindow* gdk = gtk_widget_get_window(window->gtk_window());
        if (gdk == nullptr) return std::unexpected("onboarding window is not realised");
        auto size = window->inner_size();
        if (!size) return std::unexpected("onboarding size: " + size.error().message);
        const int scale = std::max(1, gtk_widget_get_scale_factor(window->gtk_window()));
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        return WindowPlace{x * scale, y * scale, static_cast<std::uint32_t>(std::max(0, size->width)),
                           static_cast<std::uint32_t>(std::max(0, size->height)), display.x, display.y, scale};
      });
}

// Waits on the main thread until the onboarding window's view has been given `size`: the page
// then has the new viewport before anything sent after it.
struct SizeWait {
  int width = 0;
  int height = 0;
  std::shared_ptr<runtime::OneshotSender<bool>> sender;
  gulong signal = 0;
};

bool has_size(GtkWidget* view, int width, int height) {
  return gtk_widget_get_allocated_width(view) == width && gtk_widget_get_allocated_height(view) == height;
}

void on_view_allocated(GtkWidget* view, GdkRectangle*, gpointer data) {
  auto* wait = static_cast<SizeWait*>(data);
  if (!has_size(view, wait->width, wait->height)) return;
  wait->sender->send(true);
  g_signal_handler_disconnect(view, wait->signal);  // frees `wait`
}

void resize_and_watch(shell::Shell& shell, LogicalSize size, std::shared_ptr<runtime::OneshotSender<bool>> sender) {
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  windows::resize_onboarding(shell, shell::Size{width, height});
  auto window = shell.window(windows::kOnboardingLabel);
  if (!window || window->is_closed()) return;
  GtkWidget* view = GTK_WIDGET(window->web_view());
  if (has_size(view, width, height)) {
    sender->send(true);
    return;
  }
  auto* wait = new SizeWait{width, height, std::move(sender), 0};
  wait->signal = g_signal_connect_data(view, "size-allocate", G_CALLBACK(on_view_allocated), wait,
                                       [](gpointer data, GClosure*) { delete static_cast<SizeWait*>(data); },
                                       G_CONNECT_DEFAULT);
}

Step resize_window(const AppHandle& app, LogicalSize size) {
  auto [sender, receiver] = runtime::oneshot<bool>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  const bool posted = app.post([shared_sender, size](shell::Shell& shell) { resize_and_watch(shell, size, shared_sender); });
  if (!posted) return std::unexpected("schedule onboarding resize: the event loop is not running");
  shared_sender.reset();
  auto done = receiver.wait_for(kResizeWait);
  if (!done) return std::unexpected("wait onboarding resize: the view did not take its new size in time");
  if (!*done) return std::unexpected("wait onboarding resize: the window closed before it took its new size");
  return {};
}

std::expected<shell::Shell::ListenerId, std::string> listen_ready(const AppHandle& app,
                                                                  std::shared_ptr<ReadyChannel> channel) {
  return on_main_thread<shell::Shell::ListenerId>(
      app, "schedule onboarding-ready listener", "receive onboarding-ready listener",
      [channel](shell::Shell& shell) -> TaskReply<shell::Shell::ListenerId> {
        return onboarding_actions::listen_onboarding_ready(shell, [channel](const ReadyReport& report) { channel->send(report); });
      });
}

void unlisten_ready(const AppHandle& app, shell::Shell::ListenerId id) {
  (void)on_main_thread<bool>(app, "schedule unlisten", "receive unlisten", [id](shell::Shell& shell) -> TaskReply<bool> {
    shell.unlisten(id);
    return true;
  });
}

// The shot of the frame `drawn` reported.
Step shoot(ShotContext& shots, std::string_view name, const ReadyReport& drawn) {
  auto written = capture_step(shots, name, drawn.stamp);
  if (!written) return std::unexpected(written.error());
  return {};
}

// Steps 6.1 to 6.5 for every planned step, front to back.
Step walk_steps(const AppHandle& app, const WalkLinks& links, ReadyChannel& ready, ShotContext& shots) {
  bool first = true;
  for (const auto& planned : planned_steps()) {
    auto state = base_state(planned.name);
    if (!state) return std::unexpected("no onboarding step " + std::string(planned.name));
    if (!first) {
      if (auto pushed = push_state(app, links, *state, true); !pushed) return pushed;
    }
    auto drawn = wait_ready(ready, planned.name, false, first ? kFirstReadyWait : kReadyWait);
    if (!drawn) return std::unexpected(drawn.error());
    first = false;
    if (auto shot = shoot(shots, planned.name, *drawn); !shot) return shot;
    if (!planned.tutorial) continue;
    auto finished = completed_state(planned.name);
    if (!finished) return std::unexpected("no finished look of " + std::string(planned.name));
    if (auto pushed = push_state(app, links, *finished, false); !pushed) return pushed;
    auto finished_drawn = wait_ready(ready, planned.name, true, kReadyWait);
    if (!finished_drawn) return std::unexpected(finished_drawn.error());
    if (auto shot = shoot(shots, std::string(planned.name) + "-completed", *finished_drawn); !shot) return shot;
  }
  return {};
}

Step walk(const AppHandle& app, const std::filesystem::path& folder, const WalkLinks& links) {
  auto ports = app::platform_ports();
  if (!ports) return std::unexpected("platform unavailable: no X display answers");
  auto display = first_display(*ports->screen);
  if (!display) return std::unexpected(display.error());

  auto ready = std::make_shared<ReadyChannel>();
  auto listener = listen_ready(app, ready);
  if (!listener) return std::unexpected(listener.error());
  auto first = base_state(planned_steps().front().name);
  if (auto stored = links.set_bridge_state(*first); !stored) {
    unlisten_ready(app, *listener);
    return stored;
  }
  auto window = links.open_window();
  if (!window) {
    unlisten_ready(app, *listener);
    return std::unexpected(window.error());
  }

  ShotContext shots;
  shots.screen = ports->screen.get();
  shots.display = display->id;
  shots.display_x = display->x;
  shots.display_y = display->y;
  shots.window_place = [&app, window = *window, place = *display] { return read_place(app, window, place); };
  shots.folder = folder;
  const Step walked = walk_steps(app, links, *ready, shots);
  unlisten_ready(app, *listener);
  window::close_window(app, *window);
  return walked;
}

}  // namespace

Step push_state(const AppHandle& app, const WalkLinks& links, const onboarding::OnboardingState& state, bool resize) {
  if (auto stored = links.set_bridge_state(state); !stored) return stored;
  if (resize) {
    if (auto resized = resize_window(app, stage_size(state)); !resized) return resized;
  }
  if (auto sent = app.emit_all("onboarding-state", onboarding::state_json(state)); !sent) {
    return std::unexpected("emit onboarding-state: " + sent.error());
  }
  return {};
}

bool run_steps(const AppHandle& app, const std::filesystem::path& folder, const WalkLinks& links) {
  const Step walked = walk(app, folder, links);
  if (!walked) diagnostic(std::string(kSelftestName), walked.error());
  return walked.has_value();
}

}  // namespace zanvel::selftest::onboarding_shots
