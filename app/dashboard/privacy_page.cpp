#include <fmt/format.h>

#include "app/dashboard/pages.h"
#include "app/tray/shortcut.h"
#include "core/capture/settings.h"
#include "core/launch_at_login/launch_at_login.h"
#include "core/log/log.h"
#include "core/settings/settings_store.h"
#include "core/util/text.h"

namespace zanvel::dashboard {
namespace {

void sync_launch_at_login(bool on) {
  auto registration = launch_at_login::Registration::for_user();
  if (!registration) {
    log::write_line("app: launch at login not updated: " + registration.error().message);
    return;
  }
  auto written = launch_at_login::sync_registration(on ? launch_at_login::StartAtLogin::On
                                                       : launch_at_login::StartAtLogin::Off,
                                                    *registration);
  if (!written) log::write_line("app: launch at login not updated: " + written.error().message);
}

}  // namespace

nlohmann::ordered_json privacy_view(const DashboardState& dash, double now) {
  // A capture.json that does not read shows as no pause and no list; it stays as it is.
  capture::CaptureSettings capture = capture::settings::load(dash.home).value_or(capture::CaptureSettings{});
  return {{"platformLabel", kPlatformLabel},
          {"permissions", permission_rows(*dash.permissions)},
          {"capturePaused", capture::is_paused(capture, now)},
          {"ignoreList", capture.ignored},
          {"launchAtLogin", dash.settings->get_flag("launchAtLogin").value_or(true)},
          {"showInDock", dash.settings->get_flag("showInDock").value_or(false)}};
}

StartupEffects user_startup_effects() {
  return {.desktop_shortcut =
              [](bool shown) {
                return shortcut::update_desktop_shortcut(shown ? shortcut::DockPresence::Shown
                                                               : shortcut::DockPresence::Hidden);
              },
          .launch_at_login = sync_launch_at_login};
}

commands::CommandResult set_startup(const DashboardState& dash, std::optional<bool> launch_at_login,
                                    std::optional<bool> show_in_dock, const StartupEffects& effects) {
  if (launch_at_login) {
    if (auto written = dash.settings->set("launchAtLogin", *launch_at_login); !written) {
      return std::unexpected(written.error().message());
    }
    effects.launch_at_login(*launch_at_login);
  }
  if (show_in_dock) {
    if (auto written = dash.settings->set("showInDock", *show_in_dock); !written) {
      return std::unexpected(written.error().message());
    }
    if (auto changed = effects.desktop_shortcut(*show_in_dock); !changed) {
      (void)dash.settings->set("showInDock", !*show_in_dock);
      return std::unexpected(changed.error());
    }
  }
  return privacy_view(dash, capture::wall_seconds());
}

commands::CommandResult set_ignore_list(const DashboardState& dash, const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    std::string_view trimmed = util::trim_whitespace(entry);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  capture::settings::update(dash.home, [&](capture::CaptureSettings& settings) { settings.ignored = std::move(kept); });
  return privacy_view(dash, capture::wall_seconds());
}

commands::CommandResult pause_capture(const DashboardState& dash, std::optional<std::int64_t> minutes, double now) {
  double until = capture::kPausedForever;
  if (minutes) until = now + 60.0 * static_cast<double>(std::max<std::int64_t>(*minutes, 0));
  capture::settings::update(dash.home, [&](capture::CaptureSettings& settings) { settings.paused_until = until; });
  return privacy_view(dash, now);
}

}  // namespace zanvel::dashboard
