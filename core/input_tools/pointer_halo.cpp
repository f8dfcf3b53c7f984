#include "core/input_tools/pointer_halo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zanvel::input_tools::pointer_halo {
namespace {

using desktop::GridPoint;
using desktop::PlatformDisplay;
using desktop::PointerAction;

constexpr double kGlideMinDistance = 2.0;
constexpr auto kPressPulse = std::chrono::milliseconds(70);

DesktopPoint to_desktop(const ScreenFrame& frame, GridPoint point) {
  return {frame.origin_x + frame.width * point.x / 1000.0,
          frame.origin_y + frame.height * point.y / 1000.0};
}

desktop::Rect frame_rect(const ScreenFrame& frame) {
  return {frame.origin_x, frame.origin_y, frame.width, frame.height};
}

GridPoint target_grid_point(const PointerAction& action) {
  if (const auto* click = std::get_if<desktop::ClickAction>(&action)) return click->point;
  if (const auto* move = std::get_if<desktop::MoveAction>(&action)) return move->point;
  if (const auto* drag = std::get_if<desktop::DragAction>(&action)) return drag->from;
  if (const auto* scroll = std::get_if<desktop::ScrollAction>(&action)) return scroll->point;
  return {};
}

const PlatformDisplay* display_at(const std::vector<PlatformDisplay>& displays, DesktopPoint p) {
  for (const auto& display : displays) {
    if (display.rect.contains(p.x, p.y)) return &display;
  }
  return nullptr;
}

double scale_of(const std::vector<PlatformDisplay>& displays, std::uint32_t id) {
  for (const auto& display : displays) {
    if (display.id == id) return display.scale;
  }
  return 1.0;
}

DesktopPoint glide_start(InputTools& tools, std::optional<DesktopPoint> last, DesktopPoint target) {
  if (auto cursor = tools.screen()->cursor_position(); cursor && *cursor) {
    return {(*cursor)->x, (*cursor)->y};
  }
  return last.value_or(target);
}

double ease(double t) { return t < 0.5 ? 4 * t * t * t : 1 - 0.5 * std::pow(2 - 2 * t, 3); }

class Glide {
 public:
  Glide(InputTools& tools, std::vector<PlatformDisplay> displays)
      : tools_(tools), displays_(std::move(displays)) {}

  const std::vector<PlatformDisplay>& displays() const { return displays_; }

  desktop::PortResult<void> run(DesktopPoint start, DesktopPoint target, GlidePlan plan,
                                std::optional<DesktopPoint>& last) {
    if (const PlatformDisplay* display = display_at(displays_, start)) {
      tools_.show_halo({start, display->rect, HaloPress::Released});
    }
    const auto t0 = tools_.clock().now();
    const auto duration = std::chrono::duration<double>(plan.seconds);
    for (int i = 1; i <= plan.steps; ++i) {
      const double t = static_cast<double>(i) / plan.steps;
      const double e = ease(t);
      const DesktopPoint point{start.x + e * (target.x - start.x),
                               start.y + e * (target.y - start.y)};
      if (auto sent = step_to(point, last); !sent) return sent;
      tools_.clock().sleep_until(
          t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration * t));
    }
    return {};
  }

 private:
  desktop::PortResult<void> step_to(DesktopPoint point, std::optional<DesktopPoint>& last) {
    const PlatformDisplay* display = display_at(displays_, point);
    if (display == nullptr) return {};
    const double gx = (point.x - display->rect.x) / display->rect.width * 1000.0;
    const double gy = (point.y - display->rect.y) / display->rect.height * 1000.0;
    if (!std::isfinite(gx) || !std::isfinite(gy)) return {};
    const desktop::MoveAction move{{std::clamp(gx, 0.0, 1000.0), std::clamp(gy, 0.0, 1000.0)}};
    if (auto sent = tools_.pointer().perform(move, display->id); !sent) return sent;
    last = point;
    tools_.show_halo({point, display->rect, HaloPress::Released});
    return {};
  }

  InputTools& tools_;
  std::vector<PlatformDisplay> displays_;
};

}  // namespace

GlidePlan plan_glide(double logical_distance) {
  const double seconds = std::min(logical_distance / 5000.0 + 0.12, 0.3);
  const int steps = std::clamp(static_cast<int>(std::floor(120.0 * seconds)), 2, 36);
  return {seconds, steps};
}

desktop::PortResult<void> perform(InputTools& tools, const PointerAction& action,
                                  const ScreenFrame& frame) {
  const bool keyboard = std::holds_alternative<desktop::TypeTextAction>(action) ||
                        std::holds_alternative<desktop::PressKeysAction>(action);
  if (tools.screen() == nullptr || keyboard)
    return tools.pointer().perform(action, frame.display_id);

  std::lock_guard lock(tools.last_pointer_mutex());
  std::optional<DesktopPoint>& last = tools.last_pointer_locked();
  const GridPoint grid_target = target_grid_point(action);
  const DesktopPoint target = to_desktop(frame, grid_target);
  const DesktopPoint start = glide_start(tools, last, target);
  auto listed = tools.screen()->list_displays();
  Glide glide(tools, listed ? std::move(*listed) : std::vector<PlatformDisplay>{});

  const double scale = scale_of(glide.displays(), frame.display_id);
  const double distance = std::hypot(target.x - start.x, target.y - start.y);
  if (distance / scale > kGlideMinDistance) {
    if (auto glided = glide.run(start, target, plan_glide(distance / scale), last); !glided) {
      return glided;
    }
  }
  if (auto moved = tools.pointer().perform(desktop::MoveAction{grid_target}, frame.display_id);
      !moved) {
    return moved;
  }
  last = target;
  tools.show_halo({target, frame_rect(frame), HaloPress::Released});

  if (std::holds_alternative<desktop::MoveAction>(action)) return {};
  if (std::holds_alternative<desktop::ClickAction>(action)) {
    tools.clock().sleep_until(tools.clock().now() + kPressPulse);
    tools.show_halo({target, frame_rect(frame), HaloPress::Pressed});
  }
  auto result = tools.pointer().perform(action, frame.display_id);
  if (const auto* drag = std::get_if<desktop::DragAction>(&action); drag && result) {
    last = to_desktop(frame, drag->to);
  }
  return result;
}

}  // namespace zanvel::input_tools::pointer_halo
