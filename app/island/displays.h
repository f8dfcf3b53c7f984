// The displays as the overlays see them: monitors turned into logical frames and work areas, the
// display chosen for an id, and a physical point located on the nearest display. The monitor
// list comes from a port so that two-display and fractional-scale cases can be tested; the real
// one reads GDK (main thread only). The pure functions are safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/island/geometry.h"

namespace zanvel::island {

// One monitor as the desktop reports it, in physical pixels.
struct Monitor {
  std::string name;  // the output name; empty when the desktop gives none
  ScreenRect physical;
  ScreenRect work;  // physical
  double scale = 1;
};

struct MonitorList {
  std::vector<Monitor> monitors;
  std::optional<std::size_t> primary;  // index into monitors
};

// The displays of `list`; never empty (a synthetic 1440 x 900 "primary" stands in).
std::vector<IslandDisplay> build_displays(const MonitorList& list);

// The monitors of the default GDK display. Main thread only.
MonitorList read_monitors();

// build_displays(read_monitors()). Main thread only.
std::vector<IslandDisplay> list_displays();

// The display with `id`, else the first primary, else the first; null for an empty list.
const IslandDisplay* choose_display(const std::vector<IslandDisplay>& displays, std::string_view id);

struct LocatedPoint {
  std::string screen_id;
  double x = 0;  // logical
  double y = 0;
};

// The nearest display to a physical point (the earlier on a tie) and the point in logical pixels.
std::optional<LocatedPoint> locate_point(double x, double y, const std::vector<IslandDisplay>& displays);

// A logical point of display `display` in physical pixels.
std::pair<double, double> to_physical(const IslandDisplay& display, double x, double y);

nlohmann::ordered_json to_json(const IslandDisplay& display);
nlohmann::ordered_json to_json(const ScreenRect& rect);

}  // namespace zanvel::island
