#include "core/input_tools/input_tools.h"

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "core/files/unicode_text.h"
#include "core/input_tools/input_tool_calls.h"

namespace zanvel::input_tools {
namespace {

class SteadyGlideClock : public GlideClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_until(TimePoint when) override { std::this_thread::sleep_until(when); }
};

bool valid_size(double value) { return std::isfinite(value) && value > 0; }

// The first window holding the point that is shown and has bounds; the foreground one first.
const desktop::WindowInfo* window_at(const std::vector<desktop::WindowInfo>& windows,
                                     DesktopPoint point, bool foreground_only) {
  for (const auto& window : windows) {
    if (foreground_only && !window.frontmost) continue;
    if (window.minimized || window.hidden || !window.bounds) continue;
    if (window.bounds->contains(point.x, point.y)) return &window;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<GlideClock> real_glide_clock() {
  static const std::shared_ptr<GlideClock> clock = std::make_shared<SteadyGlideClock>();
  return clock;
}

InputTools::InputTools(Ports ports) : ports_(std::move(ports)) {
  if (!ports_.clock) ports_.clock = real_glide_clock();
}

void InputTools::store_frame(std::optional<ScreenFrame> frame) {
  std::lock_guard lock(frame_mutex_);
  frame_ = frame;
}

std::optional<ScreenFrame> InputTools::latest_frame() const {
  std::lock_guard lock(frame_mutex_);
  return frame_;
}

void InputTools::show_halo(const HaloEvent& event) const {
  if (ports_.halo) ports_.halo(event);
}

std::expected<MappedPoint, std::string> map_point(double x, double y, const ScreenFrame& frame) {
  if (!valid_size(frame.width) || !valid_size(frame.height)) {
    return std::unexpected(std::string("Screenshot display bounds are invalid."));
  }
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return std::unexpected(std::string("Coordinates x and y must be finite numbers in 0-1000."));
  }
  const double cx = std::clamp(x, 0.0, 1000.0);
  const double cy = std::clamp(y, 0.0, 1000.0);
  return MappedPoint{
      {cx, cy},
      {frame.origin_x + frame.width * cx / 1000.0, frame.origin_y + frame.height * cy / 1000.0}};
}

std::expected<ScrollAmount, std::string> scroll_amount(std::optional<double> pages,
                                                       std::string_view to, ScrollAxis axis,
                                                       const ScreenFrame& frame) {
  const int axis_offset = axis == ScrollAxis::Horizontal ? 2 : 0;
  const std::string_view target = files::trim_unicode(to);
  if (!target.empty()) {
    const std::string lower = files::ascii_lower(target);
    int base = 0;
    if (lower == "top" || lower == "left" || lower == "start") {
      base = 0;
    } else if (lower == "bottom" || lower == "right" || lower == "end") {
      base = 1;
    } else {
      return std::unexpected(std::string("to must be top or bottom"));
    }
    return ScrollAmount{static_cast<desktop::ScrollDirection>(base + axis_offset), 200};
  }
  if (pages && std::isfinite(*pages) && *pages != 0) {
    const double extent = axis == ScrollAxis::Horizontal ? frame.width : frame.height;
    const double notches = std::round(std::max(extent, 1.0) * std::abs(*pages) * 0.8 / 100.0);
    const auto amount = static_cast<std::uint32_t>(std::clamp(notches, 1.0, 200.0));
    const int base = *pages > 0 ? 1 : 0;
    return ScrollAmount{static_cast<desktop::ScrollDirection>(base + axis_offset), amount};
  }
  return std::unexpected(std::string("Pass pages or to"));
}

std::string front_app_name(const InputTools& tools) {
  if (tools.desktop() == nullptr) return "unknown";
  const auto name = tools.desktop()->frontmost_app();
  if (!name || files::trim_unicode(*name).empty()) return "unknown";
  return *name;
}

std::string describe_point(const InputTools& tools, DesktopPoint point) {
  if (tools.desktop() == nullptr) return "unknown";
  const auto windows = tools.desktop()->list_windows();
  if (!windows) return front_app_name(tools);
  const desktop::WindowInfo* window = window_at(*windows, point, true);
  if (window == nullptr) window = window_at(*windows, point, false);
  if (window == nullptr) return front_app_name(tools);
  const std::string_view app = files::trim_unicode(window->app);
  const std::string_view title = files::trim_unicode(window->title);
  if (!app.empty() && !title.empty()) return fmt::format("{} ({})", app, title);
  if (!app.empty()) return std::string(app);
  if (!title.empty()) return std::string(title);
  return "unknown";
}

nlohmann::json run(InputTools& tools, std::string_view name, const nlohmann::json& args,
                   std::optional<ScreenFrame> frame_override) {
  const std::optional<ScreenFrame> frame = frame_override ? frame_override : tools.latest_frame();
  const nlohmann::json no_args = nlohmann::json::object();
  const nlohmann::json& arguments = args.is_object() ? args : no_args;
  nlohmann::json result = run_tool_call(tools, name, arguments, frame);
  if (!result.contains("error")) result["front"] = front_app_name(tools);
  return result;
}

}  // namespace zanvel::input_tools
