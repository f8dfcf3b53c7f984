#include "app/cursor_halo/halo.h"

#include <algorithm>
#include <cmath>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "core/log/log.h"
#include "core/runtime/timer.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::cursor_halo {
namespace {

using Json = nlohmann::ordered_json;
constexpr int kHaloSize = 240;

double age_ms(Halo::Time requested_at, Halo::Time now) {
  return std::chrono::duration<double, std::milli>(now - requested_at).count();
}

bool is_stale(Halo::Time requested_at, Halo::Time now) { return now - requested_at >= kHaloLife; }

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The scale of the monitor whose physical rectangle holds the point; 1 outside every monitor.
double scale_at(double x, double y) {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    const double left = area.x * scale, top = area.y * scale;
    if (x >= left && y >= top && x < left + area.width * scale && y < top + area.height * scale) return scale;
  }
  return 1;
}

void emit_samples(shell::Shell& app, shell::Window& window, const std::vector<HaloSample>& samples) {
  (void)app.emit_to(std::string(windows::kCursorHaloLabel), "cursor-halo-samples", to_json(samples));
  if (!window.is_visible().value_or(false)) (void)window.show();
}

void hide_if_current(shell::Shell& app, const std::shared_ptr<shell::Window>& window, std::uint64_t generation) {
  auto halo = app.states().get<Halo>();
  if (halo && halo->is_current(generation)) (void)window->hide();
}

boost::asio::awaitable<void> hide_later(shell::Shell* app, std::shared_ptr<shell::Window> window,
                                        runtime::Clock::time_point requested_at, std::uint64_t generation) {
  co_await runtime::sleep_for(hide_delay(requested_at, runtime::now()));
  shell::post([app, window, generation] { hide_if_current(*app, window, generation); });
}

void on_ready(shell::Shell& app) {
  auto halo = app.states().get<Halo>();
  if (!halo) return;
  auto window = app.window(windows::kCursorHaloLabel);
  auto samples = halo->take_ready(runtime::now(), window != nullptr);
  if (window && !samples.empty()) emit_samples(app, *window, samples);
}

}  // namespace

Json to_json(const std::vector<HaloSample>& samples) {
  Json out = Json::array();
  for (const HaloSample& sample : samples) {
    Json one = Json::object();
    one["x"] = number(sample.x);
    one["y"] = number(sample.y);
    one["scale"] = number(sample.scale);
    one["click"] = sample.click;
    one["age"] = number(sample.age);
    out.push_back(std::move(one));
  }
  return out;
}

Halo::Noted Halo::note_request(HaloSample sample, Time requested_at, Time now) {
  std::lock_guard lock(mutex_);
  Noted noted{++generation_, {}};
  sample.age = age_ms(requested_at, now);
  if (ready_) {
    noted.send.push_back(sample);
    return noted;
  }
  std::erase_if(pending_, [&](const Pending& p) { return is_stale(p.requested_at, now); });
  pending_.push_back({sample, requested_at});
  return noted;
}

std::vector<HaloSample> Halo::take_ready(Time now, bool window_exists) {
  std::lock_guard lock(mutex_);
  ready_ = true;
  std::vector<HaloSample> send;
  if (!window_exists) return send;
  for (Pending& p : pending_) {
    if (is_stale(p.requested_at, now)) continue;
    p.sample.age = age_ms(p.requested_at, now);
    send.push_back(p.sample);
  }
  pending_.clear();
  return send;
}

bool Halo::is_current(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return generation_ == generation;
}

runtime::Clock::duration hide_delay(runtime::Clock::time_point requested_at, runtime::Clock::time_point now) {
  const auto passed = std::max(now - requested_at, runtime::Clock::duration::zero());
  return std::max<runtime::Clock::duration>(kHaloLife - passed, runtime::Clock::duration::zero());
}

void install(shell::Shell& app, runtime::Runtime& runtime) {
  app.states().manage(std::make_shared<Halo>(runtime));
  app.listen("cursor-halo-ready", {"*"}, [&app](const shell::PageEvent&) { shell::post([&app] { on_ready(app); }); });
}

void request(shell::Shell& app, double x, double y, bool click) {
  const auto requested_at = runtime::now();
  shell::post([&app, x, y, click, requested_at] { open_window(app, x, y, click, requested_at); });
}

input_tools::HaloCallback callback(shell::Shell& app) {
  return [&app](const input_tools::HaloEvent& event) {
    request(app, event.point.x, event.point.y, event.press == input_tools::HaloPress::Pressed);
  };
}

void open_window(shell::Shell& app, double x, double y, bool click, runtime::Clock::time_point requested_at) {
  auto halo = app.states().get<Halo>();
  if (!halo) return;
  auto window = windows::create_overlay_window(app, windows::kCursorHaloLabel, "index.html?view=cursor-halo",
                                               kHaloSize, kHaloSize);
  if (!window) {
    log::write_line("cursor halo: " + window.error().message);
    return;
  }
  const double scale = scale_at(x, y);
  const double half = kHaloSize / 2.0 * scale;
  windows::place_overlay_window(**window, x - half, y - half, kHaloSize, kHaloSize, windows::Interaction::ClickThrough,
                                windows::FocusRequest::Leave);
  auto noted = halo->note_request({x, y, scale, click, 0}, requested_at, runtime::now());
  if (!noted.send.empty()) emit_samples(app, **window, noted.send);
  boost::asio::co_spawn(halo->runtime().executor(), hide_later(&app, *window, requested_at, noted.generation),
                        boost::asio::detached);
}

}  // namespace zanvel::cursor_halo
