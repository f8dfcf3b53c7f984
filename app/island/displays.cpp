#include "app/island/displays.h"

#include <algorithm>
#include <cmath>

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMinScale = 0.25;

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

IslandDisplay synthetic_display() {
  return {"primary", {0, 0, 1440, 900}, {0, 0, 1440, 852}, 1.0, 0, 0, true};
}

double distance_to(const IslandDisplay& d, double x, double y) {
  const double right = d.physical_x + d.frame.width * d.scale;
  const double bottom = d.physical_y + d.frame.height * d.scale;
  const double dx = std::max({d.physical_x - x, 0.0, x - right});
  const double dy = std::max({d.physical_y - y, 0.0, y - bottom});
  return std::hypot(dx, dy);
}

ScreenRect to_rect(const GdkRectangle& r, double scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

}  // namespace

std::vector<IslandDisplay> build_displays(const MonitorList& list) {
  if (list.monitors.empty()) return {synthetic_display()};
  const Monitor* primary = list.primary && *list.primary < list.monitors.size() ? &list.monitors[*list.primary] : nullptr;
  const double a = primary ? std::max(primary->scale, kMinScale) : 1.0;
  const bool mixed = std::any_of(list.monitors.begin(), list.monitors.end(), [a](const Monitor& m) {
    return std::abs(std::max(m.scale, kMinScale) - a) >= 0.01;
  });
  std::vector<IslandDisplay> out;
  for (std::size_t i = 0; i < list.monitors.size(); ++i) {
    const Monitor& m = list.monitors[i];
    const double s = std::max(m.scale, kMinScale);
    const double divisor = mixed ? a : s;
    IslandDisplay d;
    d.id = m.name.empty() ? "monitor-" + std::to_string(i) : m.name;
    d.frame = {m.physical.x / divisor, m.physical.y / divisor, m.physical.width / s, m.physical.height / s};
    d.work = {d.frame.x + (m.work.x - m.physical.x) / s, d.frame.y + (m.work.y - m.physical.y) / s, m.work.width / s,
              m.work.height / s};
    d.scale = s;
    d.physical_x = m.physical.x;
    d.physical_y = m.physical.y;
    d.primary = primary ? (m.physical.x == primary->physical.x && m.physical.y == primary->physical.y) : i == 0;
    out.push_back(std::move(d));
  }
  return out;
}

MonitorList read_monitors() {
  MonitorList list;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return list;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    list.monitors.push_back({model ? model : "", to_rect(geometry, scale), to_rect(work, scale), scale});
    if (monitor == primary) list.primary = list.monitors.size() - 1;
  }
  return list;
}

std::vector<IslandDisplay> list_displays() { return build_displays(read_monitors()); }

const IslandDisplay* choose_display(const std::vector<IslandDisplay>& displays, std::string_view id) {
  for (const IslandDisplay& d : displays) {
    if (d.id == id) return &d;
  }
  for (const IslandDisplay& d : displays) {
    if (d.primary) return &d;
  }
  return displays.empty() ? nullptr : &displays.front();
}

std::optional<LocatedPoint> locate_point(double x, double y, const std::vector<IslandDisplay>& displays) {
  const IslandDisplay* best = nullptr;
  double best_distance = 0;
  for (const IslandDisplay& d : displays) {
    const double distance = distance_to(d, x, y);
    if (!best || distance < best_distance) {
      best = &d;
      best_distance = distance;
    }
  }
  if (!best) return std::nullopt;
  return LocatedPoint{best->id, best->frame.x + (x - best->physical_x) / best->scale,
                      best->frame.y + (y - best->physical_y) / best->scale};
}

std::pair<double, double> to_physical(const IslandDisplay& display, double x, double y) {
  return {display.scale * (x - display.frame.x) + display.physical_x,
          display.scale * (y - display.frame.y) + display.physical_y};
}

Json to_json(const ScreenRect& rect) {
  Json out = Json::object();
  out["x"] = number(rect.x);
  out["y"] = number(rect.y);
  out["width"] = number(rect.width);
  out["height"] = number(rect.height);
  return out;
}

Json to_json(const IslandDisplay& display) {
  Json out = Json::object();
  out["id"] = display.id;
  out["frame"] = to_json(display.frame);
  out["work"] = to_json(display.work);
  out["scale"] = number(display.scale);
  out["primary"] = display.primary;
  return out;
}

}  // namespace zanvel::island
