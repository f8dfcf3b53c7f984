// The appearance page: the island's face, glass and look, and three behaviour flags, all kept
// under "zanvel." keys in settings.json; every update also refreshes the island's state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "core/json/describe.h"

namespace zanvel::island {
class LiveAppState;
}

namespace zanvel::dashboard {

struct AppearanceUpdatePayload {
  std::optional<std::string> avatar;
  std::optional<std::string> eye_color;
  std::optional<std::string> mood;
  std::optional<bool> hide_during_video;
  std::optional<bool> beside_fields;
  std::optional<bool> agents_follow_screen;
  std::optional<std::string> glass_style;
  std::optional<double> glass_clarity;
  std::optional<std::string> appearance;
};

constexpr auto describe_json(json::Tag<AppearanceUpdatePayload>) {
  return json::record("AppearanceUpdatePayload", json::field("avatar", &AppearanceUpdatePayload::avatar),
                      json::field("eyeColor", &AppearanceUpdatePayload::eye_color),
                      json::field("mood", &AppearanceUpdatePayload::mood),
                      json::field("hideDuringVideo", &AppearanceUpdatePayload::hide_during_video),
                      json::field("besideFields", &AppearanceUpdatePayload::beside_fields),
                      json::field("agentsFollowScreen", &AppearanceUpdatePayload::agents_follow_screen),
                      json::field("glassStyle", &AppearanceUpdatePayload::glass_style),
                      json::field("glassClarity", &AppearanceUpdatePayload::glass_clarity),
                      json::field("appearance", &AppearanceUpdatePayload::appearance));
}

// AppearanceView with its nine keys in order.
nlohmann::ordered_json appearance_view(const DashboardState& dash);

// Writes each accepted field in order, stopping at the first failing write, then sets the
// island's face, glass and look from the view (when `island` is given) and answers the view.
commands::CommandResult update_appearance(const DashboardState& dash, const AppearanceUpdatePayload& payload,
                                          const std::shared_ptr<island::LiveAppState>& island);

}  // namespace zanvel::dashboard
