#include "app/dashboard/dashboard_commands.h"

#include "app/dashboard/account_page.h"
#include "app/dashboard/appearance_page.h"
#include "app/dashboard/connections_page.h"
#include "app/dashboard/memory_page.h"
#include "app/dashboard/reminders_page.h"
#include "app/dashboard/store_page.h"
#include "app/dashboard/updates_page.h"
#include "app/dashboard/voice_page.h"
#include "app/island/live_state.h"
#include "app/dashboard/pages.h"
#include "app/signin/signin.h"
#include "app/tray/tray.h"
#include "app/updater/restart.h"
#include "core/capture/settings.h"
#include "core/cloud_coding/service.h"

namespace zanvel::dashboard {
namespace {

using commands::Arg;
using commands::CommandResult;
using Dash = std::shared_ptr<DashboardState>;

const commands::State<DashboardState> kDash{"dash"};

// A managed state of this run when it has one (the updater service, cloud coding); none is no
// error.
template <class T>
struct RunningState {
  using Value = std::shared_ptr<T>;
  static constexpr bool kMainThreadOnly = false;
  std::expected<Value, std::string> obtain(const commands::Call& call) const {
    if (call.core.states == nullptr) return nullptr;
    return call.core.states->get<T>();
  }
};
using RunningUpdater = RunningState<updater_service::Service>;
using RunningCloudCoding = RunningState<cloud_coding::Config>;


// The home and privacy records after the permissions were checked again.
boost::asio::awaitable<CommandResult> home_checked(Dash dash) {
  co_await dash->permissions->check_again();
  co_return home_view(*dash);
}

boost::asio::awaitable<CommandResult> privacy_checked(Dash dash) {
  co_await dash->permissions->check_again();
  co_return privacy_view(*dash, capture::wall_seconds());
}

CommandResult help_action(std::reference_wrapper<shell::Shell> app, const std::string& action) {
  if (action == "restart") {
    updater_service::restart_app(app);
  } else if (action == "replayOnboarding") {
    // The onboarding registers its replay as the tray's "Run Onboarding".
    tray::handle_tray_event(app, "tray-onboarding");
  } else if (action == "quit") {
    tray::handle_tray_event(app, "tray-quit");
  }
  return nullptr;
}

CommandResult open_url(std::reference_wrapper<shell::Shell> app, const std::string& url) {
  auto opened = app.get().opener().open(url);
  if (!opened) return std::unexpected(opened.error().message);
  return nullptr;
}

void add_system_commands(commands::CommandTable& table) {
  table.add_task("dashboard_home", home_checked, kDash);
  table.add_inline("dashboard_help_get", [](Dash dash) -> CommandResult { return help_view(*dash); }, kDash);
  table.add_inline("dashboard_help_action", help_action, commands::App{}, Arg<std::string>{"action"});
  table.add_inline("dashboard_open_url", open_url, commands::App{}, Arg<std::string>{"url"});
  table.add_task("dashboard_privacy_get", privacy_checked, kDash);
  table.add_inline(
      "dashboard_privacy_set_startup",
      [](Dash dash, std::optional<bool> launch, std::optional<bool> dock) {
        return set_startup(*dash, launch, dock, user_startup_effects());
      },
      kDash, Arg<std::optional<bool>>{"launchAtLogin"}, Arg<std::optional<bool>>{"showInDock"});
  table.add_inline(
      "dashboard_privacy_set_ignore_list",
      [](Dash dash, std::vector<std::string> entries) { return set_ignore_list(*dash, entries); }, kDash,
      Arg<std::vector<std::string>>{"entries"});
  table.add_inline(
      "dashboard_privacy_pause_capture",
      [](Dash dash, std::optional<std::int64_t> minutes) {
        return pause_capture(*dash, minutes, capture::wall_seconds());
      },
      kDash, Arg<std::optional<std::int64_t>>{"minutes"});
  table.add_inline("dashboard_agents_get", [](Dash dash) -> CommandResult { return agents_view(*dash); }, kDash);
  table.add_inline(
      "dashboard_agents_update",
      [](Dash dash, std::optional<std::string> desk, std::optional<double> idle) {
        return update_agents(*dash, std::move(desk), idle);
      },
      kDash, Arg<std::optional<std::string>>{"deskPath"}, Arg<std::optional<double>>{"idleThresholdSeconds"});
  table.add_inline("dashboard_timeline_get", [](Dash dash) -> CommandResult { return timeline_view(*dash); }, kDash);
}

void add_account_commands(commands::CommandTable& table) {
  table.add_inline("dashboard_account_get", [](Dash dash) -> CommandResult { return account_view(*dash); }, kDash);
  table.add_inline(
      "dashboard_account_update_provider",
      [](Dash dash, ProviderUpdatePayload payload) { return update_provider(*dash, payload); }, kDash,
      Arg<ProviderUpdatePayload>{"payload"});
  table.add_task("dashboard_account_test_provider", test_provider, kDash);
  table.add_inline(
      "dashboard_account_sign_in",
      [](std::reference_wrapper<shell::Shell> app) -> CommandResult {
        if (auto started = signin::start_browser_signin(app); !started) return std::unexpected(started.error());
        return nullptr;
      },
      commands::App{});
  table.add_inline("dashboard_account_sign_out", [](Dash dash) { return sign_out(*dash); }, kDash);
  table.add_inline(
      "dashboard_account_save_gateway",
      [](Dash dash, std::string gateway, std::string key) { return save_gateway(*dash, gateway, key); }, kDash,
      Arg<std::string>{"gatewayUrl"}, Arg<std::string>{"firebaseApiKey"});
  table.add_task("dashboard_account_send_invite", send_invite, kDash, Arg<std::string>{"email"});
  table.add_task("dashboard_account_check_access", check_access, kDash);
  table.add_task("dashboard_account_create_token", create_token, kDash, Arg<std::string>{"name"}, Arg<bool>{"write"});
  table.add_task("dashboard_account_cloud_context", set_cloud_context, kDash, Arg<std::optional<bool>>{"enabled"},
                 Arg<std::optional<bool>>{"relayAutomatic"});
}

// The island's live state when the app has an island.
std::shared_ptr<island::LiveAppState> island_of(shell::Shell& app) {
  return app.states().get<island::LiveAppState>();
}

void add_look_commands(commands::CommandTable& table) {
  table.add_inline("dashboard_voice_get", [](Dash dash) -> CommandResult { return voice_view(*dash); }, kDash);
  table.add_inline(
      "dashboard_voice_update",
      [](Dash dash, VoiceUpdatePayload payload, std::reference_wrapper<shell::Shell> app) {
        return update_voice(*dash, payload, island_of(app));
      },
      kDash, Arg<VoiceUpdatePayload>{"payload"}, commands::App{});
  table.add_inline("dashboard_appearance_get", [](Dash dash) -> CommandResult { return appearance_view(*dash); }, kDash);
  table.add_inline(
      "dashboard_appearance_update",
      [](Dash dash, AppearanceUpdatePayload payload, std::reference_wrapper<shell::Shell> app) {
        return update_appearance(*dash, payload, island_of(app));
      },
      kDash, Arg<AppearanceUpdatePayload>{"payload"}, commands::App{});
}

void add_memory_commands(commands::CommandTable& table) {
  using Query = Arg<std::optional<std::string>>;
  const Query query{"query"};
  table.add_inline(
      "dashboard_memory_get",
      [](Dash dash, std::optional<std::string> query) -> CommandResult { return memory_view(*dash, query.value_or("")); },
      kDash, query);
  table.add_inline(
      "dashboard_memory_update",
      [](Dash dash, std::string id, std::string text, std::optional<std::string> query) -> CommandResult {
        return update_note(*dash, id, text, query.value_or(""));
      },
      kDash, Arg<std::string>{"id"}, Arg<std::string>{"text"}, query);
  table.add_inline(
      "dashboard_memory_delete",
      [](Dash dash, std::string id, std::optional<std::string> query) -> CommandResult {
        return delete_note(*dash, id, query.value_or(""));
      },
      kDash, Arg<std::string>{"id"}, query);
  table.add_inline(
      "dashboard_memory_save_core",
      [](Dash dash, std::string core, std::optional<std::string> query) -> CommandResult {
        return save_core(*dash, core, query.value_or(""));
      },
      kDash, Arg<std::string>{"core"}, query);
  table.add_inline(
      "dashboard_memory_open_folder",
      [](Dash dash, std::reference_wrapper<shell::Shell>) -> CommandResult {
        // The core's own path, not a page's text, goes to xdg-open.
        auto opened = shell::launch_with_xdg_open(dash->memory_store->root().string());
        if (!opened) return std::unexpected(opened.error().message);
        return nullptr;
      },
      kDash, commands::App{});
  table.add_task("dashboard_memory_dream", dream, kDash);
}

void add_reminder_commands(commands::CommandTable& table) {
  table.add_inline("dashboard_reminders_get", [](Dash dash) -> CommandResult { return reminders_view(*dash); }, kDash);
  table.add_inline(
      "dashboard_reminders_update",
      [](Dash dash, RemindersUpdatePayload payload) -> CommandResult { return update_reminders(*dash, payload); }, kDash,
      Arg<RemindersUpdatePayload>{"payload"});
  table.add_inline(
      "dashboard_reminders_cancel",
      [](Dash dash, std::string id) -> CommandResult { return cancel_reminder(*dash, id); }, kDash,
      Arg<std::string>{"id"});
}

void add_connection_commands(commands::CommandTable& table) {
  table.add_task("dashboard_connections_get", get_connections, kDash);
  table.add_task("dashboard_connections_add_server", add_server, kDash, Arg<nlohmann::ordered_json>{"server"});
  table.add_task("dashboard_connections_remove_server", remove_server, kDash, Arg<std::string>{"name"});
  table.add_task("dashboard_connections_toggle_server", toggle_server, kDash, Arg<std::string>{"name"},
                 Arg<bool>{"enabled"});
  table.add_task("dashboard_connections_toggle_skill", toggle_skill, kDash, Arg<std::string>{"id"},
                 Arg<bool>{"enabled"});
  table.add_task("dashboard_connections_github_save", save_github_token, kDash, Arg<std::string>{"token"});
  table.add_task("dashboard_connections_github_disconnect", disconnect_github, kDash);
  table.add_task("dashboard_connections_calendar_connect", connect_calendar, kDash,
                 Arg<std::optional<std::string>>{"domain"});
  table.add_task("dashboard_connections_calendar_disconnect", disconnect_calendar, kDash, Arg<std::string>{"email"});
}

void add_update_commands(commands::CommandTable& table) {
  table.add_inline("dashboard_updates_get", [](Dash dash) -> CommandResult { return updates_view(*dash); }, kDash);
  table.add_task("dashboard_updates_check", check_updates, kDash, RunningUpdater{});
  table.add_task("dashboard_updates_install", install_update, kDash, RunningUpdater{});
  table.add_inline("dashboard_updates_skip", [](Dash dash) { return skip_update(*dash); }, kDash);
  table.add_inline(
      "dashboard_updates_set_github_username",
      [](Dash dash, std::string username) { return set_github_username(*dash, username); }, kDash,
      Arg<std::string>{"username"});
}

void add_store_commands(commands::CommandTable& table) {
  table.add_inline("dashboard_store_get", [](Dash dash) -> CommandResult { return store_view(*dash); }, kDash);
  table.add_task("dashboard_store_refresh", refresh_store, kDash);
  table.add_task("dashboard_store_install", install_listing, kDash, RunningCloudCoding{}, Arg<std::string>{"id"});
  table.add_task("dashboard_store_open_app", open_listing_app, kDash, Arg<std::string>{"id"});
  table.add_inline(
      "dashboard_store_uninstall", [](Dash dash, std::string id) { return uninstall_extension(*dash, id); }, kDash,
      Arg<std::string>{"id"});
  table.add_inline(
      "dashboard_store_set_enabled",
      [](Dash dash, std::string id, bool enabled) { return set_extension_enabled(*dash, id, enabled); }, kDash,
      Arg<std::string>{"id"}, Arg<bool>{"enabled"});
  table.add_inline(
      "dashboard_store_toggle_addon",
      [](Dash dash, std::string id, bool added) { return toggle_addon(*dash, id, added); }, kDash,
      Arg<std::string>{"id"}, Arg<bool>{"added"});
}

}  // namespace

void add_dashboard_commands(commands::CommandTable& table) {
  add_store_commands(table);
  add_update_commands(table);
  add_connection_commands(table);
  add_reminder_commands(table);
  add_memory_commands(table);
  add_system_commands(table);
  add_account_commands(table);
  add_look_commands(table);
}

}  // namespace zanvel::dashboard
