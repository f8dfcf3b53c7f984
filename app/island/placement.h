// Where the island sits: the stored placement and its settings copy, the rule that makes a
// placement valid against the displays, the island's first frame, and the shared
// `IslandPlacementState`. Pure functions and one mutex-guarded state; safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/island/geometry.h"
#include "core/settings/settings_store.h"

namespace zanvel::island {

inline constexpr std::string_view kPlacementKey = "zanvel.drop.placement.v1";
inline constexpr double kIslandWidth = 720;
inline constexpr double kIslandHeight = 680;

// The primary display's id, else the first's, else "primary".
std::string default_screen_id(const std::vector<IslandDisplay>& displays);
DropPlacement default_placement(const std::vector<IslandDisplay>& displays);

DropPlacement normalize_placement(std::string_view edge, double fraction, std::string_view screen_id,
                                  const std::vector<IslandDisplay>& displays);

// The stored placement read loosely, normalised; the default when there is none.
DropPlacement load_drop_placement(const settings::SettingsStore& store, const std::vector<IslandDisplay>& displays);

// {"edge","fraction","screenID"} compact; a fraction that is not finite is null.
std::string write_drop_placement(const DropPlacement& placement);
nlohmann::ordered_json to_json(const DropPlacement& placement);

// The docked 720 x 680 frame of `placement`; none without displays.
std::optional<IslandWindowFrame> initial_frame(const DropPlacement& placement, const std::vector<IslandDisplay>& displays);

class IslandPlacementState {
 public:
  IslandPlacementState(DropPlacement placement, std::vector<IslandDisplay> displays)
      : placement_(std::move(placement)), displays_(std::move(displays)) {}
  DropPlacement placement() const;
  std::vector<IslandDisplay> displays() const;
  void set_placement(DropPlacement placement);
  void set_displays(std::vector<IslandDisplay> displays);

 private:
  mutable std::mutex mutex_;
  DropPlacement placement_;
  std::vector<IslandDisplay> displays_;
};

}  // namespace zanvel::island
