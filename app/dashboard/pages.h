// The records of the home, help, privacy, agents and timeline pages and the bodies of their
// commands. Each record is built anew from the state, the files and the settings; keys come in
// the pages' fixed order. Safe from any thread (the window operations excepted, see below).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"

namespace zanvel::dashboard {

inline constexpr std::string_view kPlatformLabel = "Linux";
inline constexpr std::string_view kDefaultDeskPath = "~/projects/zanvel-chat";
inline constexpr double kDefaultIdleThresholdSeconds = 120;

// HelpView {wakePhrase, talkKeyLabel, platformLabel}.
nlohmann::ordered_json help_view(const DashboardState& dash);

// PrivacyView {platformLabel, permissions, capturePaused, ignoreList, launchAtLogin, showInDock},
// with `now` in seconds since 1970.
nlohmann::ordered_json privacy_view(const DashboardState& dash, double now);

// The user-folder effects of the startup switches; the desktop app passes the real ones.
struct StartupEffects {
  // The desktop shortcut shown (true) or removed; failures are logged by it and answered.
  std::function<std::expected<void, std::string>(bool shown)> desktop_shortcut;
  // The autostart entry, on (true) or hidden; failures are logged by it.
  std::function<void(bool on)> launch_at_login;
};

// The shortcut in the user's desktop folder and the autostart entry of the user's config folder.
StartupEffects user_startup_effects();

// Stores "launchAtLogin" then "showInDock", each when given; the first failing write ends it
// with its text. Each successful write is followed by its effect; a desktop shortcut that could
// not be changed sets "showInDock" back to what is true and ends it with the failure's text.
commands::CommandResult set_startup(const DashboardState& dash, std::optional<bool> launch_at_login,
                                    std::optional<bool> show_in_dock, const StartupEffects& effects);

// Entries trimmed, blanks dropped, duplicates and case kept; the pause stays.
commands::CommandResult set_ignore_list(const DashboardState& dash, const std::vector<std::string>& entries);

// Paused until now + 60 x minutes (below 1 counts as 0), or until 2100 without minutes.
commands::CommandResult pause_capture(const DashboardState& dash, std::optional<std::int64_t> minutes, double now);

// AgentsView {vekInstalled, deskPath, idleThresholdSeconds, socketPath, sessions}; vek is found
// where the sub-agents start it.
nlohmann::ordered_json agents_view(const DashboardState& dash);

// Stores "deskPath" unchanged and "agentIdleThresholdSeconds" unbounded, each when given.
commands::CommandResult update_agents(const DashboardState& dash, std::optional<std::string> desk_path,
                                      std::optional<double> idle_threshold_seconds);

// HomeView {providerReady, providerTitle, providerSubtitle, permissions, signedIn, waitlisted,
// cloudEnabled, cloudStatusText, cloudFailure, cloudSynced, testFlightUrl}.
nlohmann::ordered_json home_view(const DashboardState& dash);

// The home page's sync sentence: sign in, off, waiting for the first sync, or active.
std::string_view cloud_status_text(provider::AccountReadiness account, bool enabled, bool synced);

// TimelineView {summaries: this week's days newest first, activities: the last 240 minutes'
// snapshots, at most 20, the one seen longest ago first}; both empty without an activity store.
nlohmann::ordered_json timeline_view(const DashboardState& dash);

}  // namespace zanvel::dashboard
