#include "app/island/placement.h"

#include <algorithm>
#include <cmath>

#include "app/island/displays.h"

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMinFraction = 0.08;
constexpr double kMaxFraction = 0.92;

double round_half_away(double value) { return std::round(value); }

}  // namespace

std::string default_screen_id(const std::vector<IslandDisplay>& displays) {
  const IslandDisplay* display = choose_display(displays, {});
  return display ? display->id : "primary";
}

DropPlacement default_placement(const std::vector<IslandDisplay>& displays) {
  return {IslandEdge::Top, 0.5, default_screen_id(displays)};
}

DropPlacement normalize_placement(std::string_view edge, double fraction, std::string_view screen_id,
                                  const std::vector<IslandDisplay>& displays) {
  DropPlacement out;
  const IslandDisplay* display = choose_display(displays, screen_id);
  out.screen_id = display ? display->id : std::string(screen_id);
  const double f = std::isfinite(fraction) ? std::clamp(fraction, kMinFraction, kMaxFraction) : 0.5;
  if (edge == "left" || edge == "right" || edge == "top") {
    out.edge = edge == "left" ? IslandEdge::Left : edge == "right" ? IslandEdge::Right : IslandEdge::Top;
    out.fraction = f;
  } else if (edge == "bottom") {
    out.edge = f >= 0.5 ? IslandEdge::Right : IslandEdge::Left;
    out.fraction = kMaxFraction;
  } else {
    out.edge = IslandEdge::Top;
    out.fraction = 0.5;
  }
  return out;
}

DropPlacement load_drop_placement(const settings::SettingsStore& store, const std::vector<IslandDisplay>& displays) {
  const auto text = store.get_string(kPlacementKey);
  if (!text) return default_placement(displays);
  const Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return default_placement(displays);
  std::string edge = "top";
  double fraction = 0.5;
  std::string screen = default_screen_id(displays);
  if (value.is_object()) {
    if (auto e = value.find("edge"); e != value.end() && e->is_string()) edge = e->get<std::string>();
    if (auto f = value.find("fraction"); f != value.end() && f->is_number()) fraction = f->get<double>();
    if (auto s = value.find("screenID"); s != value.end()) {
      if (s->is_string()) screen = s->get<std::string>();
    } else if (auto legacy = value.find("screenId"); legacy != value.end() && legacy->is_string()) {
      screen = legacy->get<std::string>();
    }
  }
  return normalize_placement(edge, fraction, screen, displays);
}

Json to_json(const DropPlacement& placement) {
  Json out = Json::object();
  out["edge"] = std::string(edge_name(placement.edge));
  out["fraction"] = std::isfinite(placement.fraction) ? Json(placement.fraction) : Json(nullptr);
  out["screenID"] = placement.screen_id;
  return out;
}

std::string write_drop_placement(const DropPlacement& placement) { return to_json(placement).dump(); }

std::optional<IslandWindowFrame> initial_frame(const DropPlacement& placement,
                                               const std::vector<IslandDisplay>& displays) {
  const IslandDisplay* display = choose_display(displays, placement.screen_id);
  if (!display) return std::nullopt;
  const double f = std::clamp(placement.fraction, kMinFraction, kMaxFraction);
  const ScreenRect& work = display->work;
  const ScreenRect& frame = display->frame;
  double x = 0;
  double y = 0;
  if (placement.edge == IslandEdge::Top) {
    x = std::clamp(work.x + f * work.width - kIslandWidth / 2, work.x,
                   std::max(work.x, work.x + work.width - kIslandWidth));
    y = frame.y;
  } else {
    y = std::clamp(work.y + f * work.height - kIslandHeight / 2, work.y + 4,
                   std::max(work.y + 4, work.y + work.height - kIslandHeight - 4));
    x = placement.edge == IslandEdge::Left ? frame.x : frame.x + frame.width - kIslandWidth;
  }
  return IslandWindowFrame{display->id,           placement.edge, round_half_away(x), round_half_away(y),
                           kIslandWidth,          kIslandHeight,  IslandMode::Docked};
}

DropPlacement IslandPlacementState::placement() const {
  std::lock_guard lock(mutex_);
  return placement_;
}

std::vector<IslandDisplay> IslandPlacementState::displays() const {
  std::lock_guard lock(mutex_);
  return displays_;
}

void IslandPlacementState::set_placement(DropPlacement placement) {
  std::lock_guard lock(mutex_);
  placement_ = std::move(placement);
}

void IslandPlacementState::set_displays(std::vector<IslandDisplay> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

}  // namespace zanvel::island
