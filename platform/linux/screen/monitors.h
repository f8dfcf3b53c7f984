// The monitors of the X screen as RandR 1.5 reports them, as display records: id = FNV-1a of the
// monitor's name, rectangles in desktop coordinates (origin at the primary monitor's top-left
// corner), each also with its rectangle in root pixels. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

// A monitor in root pixels, as the server lists it.
struct RootMonitor {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool primary = false;
};

struct Monitor {
  desktop::PlatformDisplay display;
  RootMonitor root;
};

struct MonitorLayout {
  std::vector<Monitor> monitors;  // ascending id
  std::int32_t origin_x = 0;      // root pixel of the desktop origin
  std::int32_t origin_y = 0;
};

// The standard 32-bit FNV-1a hash.
std::uint32_t fnv1a(std::string_view bytes);

// Ids, order and origin for `monitors`; fails on no monitor or two with the same id.
desktop::PortResult<MonitorLayout> layout_of(std::vector<RootMonitor> monitors);

// The server's monitors (RRGetMonitors, active ones).
desktop::PortResult<MonitorLayout> read_monitors(x11::XConnection& x);

// The monitor nearest to the root pixel (x, y): one that holds it, else the closest edge.
const Monitor* nearest_monitor(const MonitorLayout& layout, std::int32_t x, std::int32_t y);

}  // namespace zanvel::platform::screen
