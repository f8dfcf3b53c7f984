#include "platform/linux/screen/monitors.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zanvel::platform::screen {

using desktop::InputActionError;

std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

desktop::PortResult<MonitorLayout> layout_of(std::vector<RootMonitor> monitors) {
  if (monitors.empty()) {
    return std::unexpected(
        InputActionError::unavailable("screen", "no monitors in this desktop session"));
  }
  auto primary = std::find_if(monitors.begin(), monitors.end(),
                              [](const RootMonitor& m) { return m.primary; });
  MonitorLayout layout;
  if (primary != monitors.end()) {
    layout.origin_x = primary->x;
    layout.origin_y = primary->y;
  }
  std::map<std::uint32_t, Monitor> by_id;
  for (RootMonitor& m : monitors) {
    std::uint32_t id = fnv1a(m.name);
    desktop::PlatformDisplay display{m.name,
                                     {double(m.x - layout.origin_x), double(m.y - layout.origin_y),
                                      double(m.width), double(m.height)},
                                     1.0,
                                     id};
    if (!by_id.emplace(id, Monitor{display, m}).second) {
      return std::unexpected(InputActionError::failed("enumerate displays", "display ID collision"));
    }
  }
  for (auto& [id, monitor] : by_id) layout.monitors.push_back(std::move(monitor));
  return layout;
}

desktop::PortResult<MonitorLayout> read_monitors(x11::XConnection& x) {
  auto cookie = xcb_randr_get_monitors(x.get(), x.root(), 1);
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(x.get(), cookie, &error));
  if (!reply) {
    return std::unexpected(x11::take_error("enumerate displays", error));
  }
  std::vector<xcb_get_atom_name_cookie_t> names;
  std::vector<RootMonitor> monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    names.push_back(xcb_get_atom_name(x.get(), it.data->name));
    monitors.push_back({"", it.data->x, it.data->y, it.data->width, it.data->height,
                        it.data->primary != 0});
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    x11::Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(x.get(), names[i], nullptr));
    if (!name) {
      return std::unexpected(InputActionError::failed("read monitor info", "no monitor name"));
    }
    monitors[i].name.assign(xcb_get_atom_name_name(name.get()),
                            xcb_get_atom_name_name_length(name.get()));
  }
  return layout_of(std::move(monitors));
}

const Monitor* nearest_monitor(const MonitorLayout& layout, std::int32_t x, std::int32_t y) {
  const Monitor* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Monitor& m : layout.monitors) {
    double dx = std::max({double(m.root.x) - x, 0.0, double(x) - (m.root.x + m.root.width - 1)});
    double dy = std::max({double(m.root.y) - y, 0.0, double(y) - (m.root.y + m.root.height - 1)});
    double distance = std::hypot(dx, dy);
    if (distance < best_distance) {
      best = &m;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace zanvel::platform::screen
