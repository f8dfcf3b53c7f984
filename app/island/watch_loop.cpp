#include "app/island/watch_loop.h"

#include <cmath>
#include <thread>

#include "app/island/displays.h"

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr auto kScreenCheckEvery = 250ms;
constexpr auto kFullScreenCheckEvery = 750ms;
constexpr double kCoverSlack = 2;

bool covers(const ActiveWindowInfo& w, double x, double y, double width, double height) {
  return w.x <= x + kCoverSlack && w.y <= y + kCoverSlack && w.x + w.width >= x + width - kCoverSlack &&
         w.y + w.height >= y + height - kCoverSlack;
}

}  // namespace

std::optional<std::string> full_screen_display(const ActiveWindowInfo& active,
                                               const std::vector<IslandDisplay>& displays) {
  const auto centre = locate_point(active.x + active.width / 2, active.y + active.height / 2, displays);
  if (!centre) return std::nullopt;
  const IslandDisplay* display = choose_display(displays, centre->screen_id);
  const double s = display->scale;
  if (!covers(active, display->physical_x, display->physical_y, display->frame.width * s, display->frame.height * s)) {
    return std::nullopt;
  }
  if (active.titled) {
    // On a monitor without a panel a maximised window with a title bar also covers the monitor;
    // that one is not full screen. Where a panel leaves a work area, a titled window only covers
    // the monitor when it was made full screen.
    const bool work_is_monitor = display->work.width >= display->frame.width && display->work.height >= display->frame.height;
    if (work_is_monitor) return std::nullopt;
  }
  return display->id;
}

WatchLoop::WatchLoop(std::shared_ptr<WindowWatch> watch, bool is_island, double scale,
                     std::unique_ptr<DesktopProbe> probe, std::unique_ptr<WatchOutlet> outlet, WatchSources sources)
    : watch_(std::move(watch)),
      is_island_(is_island),
      scale_(scale > 0 ? scale : 1),
      probe_(std::move(probe)),
      outlet_(std::move(outlet)),
      sources_(std::move(sources)) {}

std::optional<NextPass> WatchLoop::tick(Clock::time_point now) {
  const WatchFlags flags = watch_->flags();
  const bool fast = flags.grabbed || flags.mode == IslandMode::Drag;
  if (!probe_->window_exists()) return std::nullopt;
  if (fast) {
    drag_tick();
    return NextPass{8ms, false};
  }
  if (flags.mode == IslandMode::Flight) {
    if (!whole_window_) outlet_->take_whole_window();
    whole_window_ = true;
    return NextPass{16ms, false};
  }
  if (whole_window_) {
    outlet_->restore_input_shape();
    whole_window_ = false;
  }
  return NextPass{normal_tick(now), true};
}

void WatchLoop::drag_tick() {
  if (!whole_window_) outlet_->take_whole_window();
  whole_window_ = true;
  const auto pointer = probe_->pointer();
  if (!pointer) return;
  const auto located = locate_point(pointer->x, pointer->y, sources_.displays());
  if (!located) return;
  outlet_->emit("island-drag-pointer", Json{{"x", located->x}, {"y", located->y}, {"down", pointer->button_down}});
  if (!pointer->button_down) watch_->set_grabbed(false);
}

std::optional<std::chrono::milliseconds> WatchLoop::normal_tick(Clock::time_point now) {
  const auto pointer = probe_->pointer();
  if (!pointer) return std::nullopt;
  const double px = pointer->window_x / scale_;
  const double py = pointer->window_y / scale_;
  const bool inside = hit(sources_.hit_rects(), px, py);
  if (inside != inside_) {
    outlet_->emit("island-pointer", inside);
    inside_ = inside;
  }
  if (!is_island_) return std::nullopt;
  std::optional<Clock::time_point> due;
  const std::pair position{pointer->x, pointer->y};
  if (screen_checked_at_pointer_ != position) {
    if (now - screen_check_at_ >= kScreenCheckEvery) {
      screen_check_at_ = now;
      screen_checked_at_pointer_ = position;
      screen_check(*pointer);
    } else {
      due = screen_check_at_ + kScreenCheckEvery;
    }
  }
  if (probe_->take_desktop_change()) full_screen_check_pending_ = true;
  if (full_screen_check_pending_) {
    if (now - full_screen_check_at_ >= kFullScreenCheckEvery) {
      full_screen_check_at_ = now;
      full_screen_check_pending_ = false;
      full_screen_check();
    } else {
      const auto at = full_screen_check_at_ + kFullScreenCheckEvery;
      due = due ? std::min(*due, at) : at;
    }
  }
  if (!due) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(*due - now);
}

// Takes the pointer its tick has just read.
void WatchLoop::screen_check(const PointerState& pointer) {
  const auto displays = sources_.displays();
  if (displays.size() < 2) return;
  const auto located = locate_point(pointer.x, pointer.y, displays);
  if (!located || located->screen_id == last_screen_id_) return;
  last_screen_id_ = located->screen_id;
  outlet_->emit("island-pointer-screen", Json{{"x", located->x}, {"y", located->y}, {"screenID", located->screen_id}});
}

void WatchLoop::full_screen_check() {
  std::vector<std::string> ids;
  if (const auto active = probe_->foreign_active_window()) {
    if (auto id = full_screen_display(*active, sources_.displays())) ids.push_back(std::move(*id));
  }
  if (last_full_screen_ == ids) return;
  last_full_screen_ = ids;
  outlet_->set_full_screen(!ids.empty());
  outlet_->emit("island-fullscreen", Json{{"screenIDs", ids}});
}

void WatchLoop::run(Life& life) {
  while (true) {
    std::optional<NextPass> next;
    const auto started = Clock::now();
    {
      std::lock_guard lock(life.mutex);
      if (!life.alive) break;
      next = tick(started);
    }
    if (!next) break;
    if (!next->on_change) {
      std::this_thread::sleep_for(next->after.value_or(kChangePassSpacing));
      continue;
    }
    probe_->wait(next->after, watch_->wake_fd());
    std::this_thread::sleep_until(started + kChangePassSpacing);
  }
  watch_->reset();
}

}  // namespace zanvel::island
