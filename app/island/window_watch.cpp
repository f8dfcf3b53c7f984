#include "app/island/window_watch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sys/eventfd.h>
#include <unistd.h>

#include "app/island/displays.h"
#include "app/island/island_command.h"
#include "app/island/live_state.h"
#include "app/shell/shell.h"

namespace zanvel::island {
namespace {

constexpr double kMinWindowSide = 16;

bool takes_whole_window(const WatchFlags& flags) {
  return flags.grabbed || flags.mode == IslandMode::Drag || flags.mode == IslandMode::Flight;
}

std::vector<shell::Rect> to_shell_rects(const std::vector<HitRect>& rects) {
  std::vector<shell::Rect> out;
  for (const HitRect& r : rects) out.push_back({r.x, r.y, r.width, r.height});
  return out;
}

}  // namespace

bool hit(const std::vector<HitRect>& rects, double x, double y) {
  return std::any_of(rects.begin(), rects.end(), [x, y](const HitRect& r) {
    return r.x <= x && x < static_cast<double>(r.x) + r.width && r.y <= y && y < static_cast<double>(r.y) + r.height;
  });
}

WindowWatch::WindowWatch() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WindowWatch::~WindowWatch() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void WindowWatch::wake() const {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

WatchFlags WindowWatch::flags() const {
  std::lock_guard lock(mutex_);
  return flags_;
}

void WindowWatch::set_grabbed(bool grabbed) {
  {
    std::lock_guard lock(mutex_);
    flags_.grabbed = grabbed;
  }
  wake();
}

bool WindowWatch::note_frame(IslandMode mode, std::int32_t width, std::int32_t height) {
  bool mode_changed = false;
  bool size_changed = false;
  {
    std::lock_guard lock(mutex_);
    mode_changed = flags_.mode != mode;
    flags_.mode = mode;
    const std::pair size{width, height};
    size_changed = applied_size_ != size;
    applied_size_ = size;
  }
  if (mode_changed) wake();
  return size_changed;
}

void WindowWatch::reset() {
  std::lock_guard lock(mutex_);
  applied_size_.reset();
  flags_ = {};
}

std::shared_ptr<WindowWatch> WatchRegistry::get(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto& watch = watches_[label];
  if (!watch) watch = std::make_shared<WindowWatch>();
  return watch;
}

void HitRectMap::set(const std::string& label, std::vector<HitRect> rects) {
  std::lock_guard lock(mutex_);
  rects_[label] = std::move(rects);
}

std::vector<HitRect> HitRectMap::get(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = rects_.find(label);
  return found == rects_.end() ? std::vector<HitRect>{} : found->second;
}

std::int32_t to_int32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  return static_cast<std::int32_t>(std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::shared_ptr<WindowWatch> watch_of(shell::Shell& app, const std::string& label) {
  auto registry = app.states().get_or_manage<WatchRegistry>([] { return std::make_shared<WatchRegistry>(); });
  return registry->get(label);
}

std::expected<void, shell::ShellError> apply_frame(shell::Shell& app, shell::Window& window,
                                                   const IslandWindowFrame& frame,
                                                   const std::vector<IslandDisplay>& displays) {
  auto watch = watch_of(app, window.label());
  if (watch->note_frame(frame.mode, to_int32(frame.width), to_int32(frame.height))) {
    const shell::Size size{to_int32(std::max(frame.width, kMinWindowSide)),
                           to_int32(std::max(frame.height, kMinWindowSide))};
    if (auto sized = window.set_size(size); !sized) return sized;
  }
  double x = frame.x;
  double y = frame.y;
  if (const IslandDisplay* display = choose_display(displays, frame.screen_id)) {
    std::tie(x, y) = to_physical(*display, frame.x, frame.y);
  }
  if (auto moved = window.set_position({to_int32(x), to_int32(y)}); !moved) return moved;
  (void)apply_input_shape(app, window);
  return {};
}

std::expected<void, shell::ShellError> apply_input_shape(shell::Shell& app, shell::Window& window) {
  if (takes_whole_window(watch_of(app, window.label())->flags())) {
    return window.set_click_through(shell::ClickThrough::Off);
  }
  std::vector<HitRect> rects;
  if (auto map = app.states().get<HitRectMap>()) rects = map->get(window.label());
  return window.set_click_through_outside(to_shell_rects(rects));
}

void set_hit_rects(shell::Shell& app, shell::Window& window, std::vector<HitRect> rects) {
  if (window.label() == "island") {
    auto interaction = app.states().get<IslandInteraction>();
    auto live = app.states().get<LiveAppState>();
    if (interaction && !interaction->hit_rects_reported.exchange(true) && live) live->publish();
  }
  auto map = app.states().get<HitRectMap>();
  if (!map) return;
  map->set(window.label(), std::move(rects));
  (void)apply_input_shape(app, window);
  watch_of(app, window.label())->wake();
}

std::expected<void, shell::ShellError> set_pointer_grab(shell::Shell& app, shell::Window& window, bool grabbed) {
  watch_of(app, window.label())->set_grabbed(grabbed);
  return apply_input_shape(app, window);
}

}  // namespace zanvel::island
