#include "app/dashboard/appearance_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "app/island/live_state.h"
#include "core/settings/settings_store.h"
#include "core/util/text.h"

namespace zanvel::dashboard {
namespace {

// Each list in the order of the island's enumeration of it.
constexpr std::array<std::string_view, 5> kAvatars = {"classic", "glow", "sparkle", "pixel", "beads"};
constexpr std::array<std::string_view, 6> kColors = {"white", "mint", "sky", "lavender", "pink", "amber"};
constexpr std::array<std::string_view, 4> kMoods = {"happy", "playful", "calm", "sassy"};
constexpr std::array<std::string_view, 3> kGlassStyles = {"tinted", "clear", "solid"};
constexpr std::array<std::string_view, 2> kLooks = {"dark", "light"};
constexpr double kDefaultClarity = 0.5;

// The index of the trimmed text in `names`, or none.
std::optional<std::size_t> name_index(std::span<const std::string_view> names, std::string_view text) {
  std::string_view trimmed = util::trim_whitespace(text);
  auto found = std::ranges::find(names, trimmed);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

template <class Enum>
void set_named(Enum& field, std::span<const std::string_view> names, const nlohmann::ordered_json& text) {
  if (auto index = name_index(names, text.get<std::string>())) field = static_cast<Enum>(*index);
}

class Writes {
 public:
  explicit Writes(settings::SettingsStore& store) : store_(store) {}

  void text(std::string_view key, const std::optional<std::string>& value, std::span<const std::string_view> names) {
    if (value && name_index(names, *value)) write(key, *value);
  }
  void flag(std::string_view key, std::optional<bool> value) {
    if (value) write(key, *value);
  }
  void number(std::string_view key, std::optional<double> value) {
    if (value && std::isfinite(*value)) write(key, std::clamp(*value, 0.0, 1.0));
  }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void write(std::string_view key, nlohmann::json value) {
    if (failure_) return;
    if (auto written = store_.set(key, std::move(value)); !written) failure_ = written.error().message();
  }

  settings::SettingsStore& store_;
  std::optional<std::string> failure_;
};

void refresh_island(island::LiveAppState& island, const nlohmann::ordered_json& view) {
  island.update([&](island::AppState& state) {
    set_named(state.face.avatar, kAvatars, view["avatar"]);
    set_named(state.face.color, kColors, view["eyeColor"]);
    set_named(state.face.mood, kMoods, view["mood"]);
    set_named(state.glass.style, kGlassStyles, view["glassStyle"]);
    state.glass.clarity = view["glassClarity"].get<double>();
    set_named(state.appearance, kLooks, view["appearance"]);
  });
}

}  // namespace

nlohmann::ordered_json appearance_view(const DashboardState& dash) {
  const settings::SettingsStore& store = *dash.settings;
  std::optional<double> clarity = store.get_number("zanvel.glass.clarity");
  auto text = [&](std::string_view key, std::string_view fallback) {
    return store.get_string(key).value_or(std::string(fallback));
  };
  auto flag = [&](std::string_view key) { return store.get_flag(key).value_or(true); };
  return {{"avatar", text("zanvel.face.avatar", "classic")},
          {"eyeColor", text("zanvel.face.color", "white")},
          {"mood", text("zanvel.face.mood", "happy")},
          {"hideDuringVideo", flag("zanvel.face.hideDuringVideo")},
          {"besideFields", flag("zanvel.face.besideFields")},
          {"agentsFollowScreen", flag("zanvel.agents.followScreen")},
          {"glassStyle", text("zanvel.glass.style", "tinted")},
          {"glassClarity", clarity && std::isfinite(*clarity) ? std::clamp(*clarity, 0.0, 1.0) : kDefaultClarity},
          {"appearance", text("zanvel.appearance", "dark")}};
}

commands::CommandResult update_appearance(const DashboardState& dash, const AppearanceUpdatePayload& payload,
                                          const std::shared_ptr<island::LiveAppState>& island) {
  Writes writes(*dash.settings);
  writes.text("zanvel.face.avatar", payload.avatar, kAvatars);
  writes.text("zanvel.face.color", payload.eye_color, kColors);
  writes.text("zanvel.face.mood", payload.mood, kMoods);
  writes.flag("zanvel.face.hideDuringVideo", payload.hide_during_video);
  writes.flag("zanvel.face.besideFields", payload.beside_fields);
  writes.flag("zanvel.agents.followScreen", payload.agents_follow_screen);
  writes.text("zanvel.glass.style", payload.glass_style, kGlassStyles);
  writes.number("zanvel.glass.clarity", payload.glass_clarity);
  writes.text("zanvel.appearance", payload.appearance, kLooks);
  if (writes.failure()) return std::unexpected(*writes.failure());
  nlohmann::ordered_json view = appearance_view(dash);
  if (island) refresh_island(*island, view);
  return view;
}

}  // namespace zanvel::dashboard
