#include "app/context/permission_data.h"

#include <array>

namespace zanvel::context {
namespace {

constexpr std::array<std::string_view, 12> kWindowPatterns = {
    "chat", "cursor-halo", "dashboard", "field-face", "head-*",   "hoop",
    "ink",  "island",      "issue-confirm", "lasso",  "onboarding", "writer",
};

// Read-only and event operations of each facility, plus dragging the page's own window. Every
// operation that changes a window, a web view or the app goes through the core's commands. The
// pages that emit no event get no "event:emit".
constexpr std::array<std::string_view, 96> kAllowedOperations = {
    "app:bundle_type",
    "app:identifier",
    "app:name",
    "app:register_listener",
    "app:remove_listener",
    "app:shell_version",
    "app:supports_multiple_windows",
    "app:version",
    "deep-link:get_current",
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    "image:from_bytes",
    "image:from_path",
    "image:from_rgba",
    "image:rgba",
    "image:size",
    "menu:append",
    "menu:create_default",
    "menu:get",
    "menu:insert",
    "menu:is_checked",
    "menu:is_enabled",
    "menu:items",
    "menu:new",
    "menu:popup",
    "menu:prepend",
    "menu:remove",
    "menu:remove_at",
    "menu:set_accelerator",
    "menu:set_as_app_menu",
    "menu:set_as_help_menu_for_global_bar",
    "menu:set_as_window_menu",
    "menu:set_as_windows_menu_for_global_bar",
    "menu:set_checked",
    "menu:set_enabled",
    "menu:set_icon",
    "menu:set_text",
    "menu:text",
    "opener:open_url",
    "opener:reveal_item_in_dir",
    "path:basename",
    "path:dirname",
    "path:extname",
    "path:is_absolute",
    "path:join",
    "path:normalize",
    "path:resolve",
    "path:resolve_directory",
    "resources:close",
    "tray:get_by_id",
    "tray:new",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_icon_as_template",
    "tray:set_menu",
    "tray:set_menu_on_left_click",
    "tray:set_show_menu_on_left_click",
    "tray:set_temp_dir_path",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "webview:get_all_webviews",
    "webview:internal_toggle_devtools",
    "webview:position",
    "webview:size",
    "window:activity_name",
    "window:available_monitors",
    "window:current_monitor",
    "window:cursor_position",
    "window:get_all_windows",
    "window:inner_position",
    "window:inner_size",
    "window:internal_toggle_maximize",
    "window:is_always_on_top",
    "window:is_closable",
    "window:is_decorated",
    "window:is_enabled",
    "window:is_focused",
    "window:is_fullscreen",
    "window:is_maximizable",
    "window:is_maximized",
    "window:is_minimizable",
    "window:is_minimized",
    "window:is_resizable",
    "window:is_visible",
    "window:monitor_from_point",
    "window:outer_position",
    "window:outer_size",
    "window:primary_monitor",
    "window:scale_factor",
    "window:scene_identifier",
    "window:start_dragging",
    "window:theme",
    "window:title",
};

const std::vector<std::string> kChatCommands = {
    "chat_consolidate",       "chat_context",    "chat_learn",      "chat_store_delete",
    "chat_store_load",        "chat_store_write", "chat_sync_island", "chat_tool_declarations",
    "chat_tool_label",        "chat_tool_run",   "chat_turn_cancel", "chat_turn_failed",
    "chat_turn_start",
};

const std::vector<std::string> kDashboardCommands = {
    "dashboard_account_check_access",
    "dashboard_account_cloud_context",
    "dashboard_account_create_token",
    "dashboard_account_get",
    "dashboard_account_save_gateway",
    "dashboard_account_send_invite",
    "dashboard_account_sign_in",
    "dashboard_account_sign_out",
    "dashboard_account_test_provider",
    "dashboard_account_update_provider",
    "dashboard_agents_get",
    "dashboard_agents_update",
    "dashboard_appearance_get",
    "dashboard_appearance_update",
    "dashboard_connections_add_server",
    "dashboard_connections_calendar_connect",
    "dashboard_connections_calendar_disconnect",
    "dashboard_connections_get",
    "dashboard_connections_github_disconnect",
    "dashboard_connections_github_save",
    "dashboard_connections_remove_server",
    "dashboard_connections_toggle_server",
    "dashboard_connections_toggle_skill",
    "dashboard_help_action",
    "dashboard_help_get",
    "dashboard_home",
    "dashboard_memory_delete",
    "dashboard_memory_dream",
    "dashboard_memory_get",
    "dashboard_memory_open_folder",
    "dashboard_memory_save_core",
    "dashboard_memory_update",
    "dashboard_open_url",
    "dashboard_privacy_get",
    "dashboard_privacy_pause_capture",
    "dashboard_privacy_set_ignore_list",
    "dashboard_privacy_set_startup",
    "dashboard_reminders_cancel",
    "dashboard_reminders_get",
    "dashboard_reminders_update",
    "dashboard_store_get",
    "dashboard_store_install",
    "dashboard_store_open_app",
    "dashboard_store_refresh",
    "dashboard_store_set_enabled",
    "dashboard_store_toggle_addon",
    "dashboard_store_uninstall",
    "dashboard_timeline_get",
    "dashboard_updates_check",
    "dashboard_updates_get",
    "dashboard_updates_install",
    "dashboard_updates_set_github_username",
    "dashboard_updates_skip",
    "dashboard_voice_get",
    "dashboard_voice_update",
};

// The island page, also shown by the head windows.
const std::vector<std::string> kIslandCommands = {
    "island_get_env",   "island_hoop_command", "island_pointer_grab",
    "island_save_placement", "island_set_frame", "set_interactive",
};

// The onboarding page also reports where it draws, as the island does.
const std::vector<std::string> kOnboardingCommands = {
    "onboarding_action",        "onboarding_speaker_check", "onboarding_speaker_test",
    "onboarding_state",         "onboarding_voice_preview", "set_interactive",
};

const std::vector<std::string> kWriterCommands = {
    "writer_cancel", "writer_dictate_cancel", "writer_draft_changed", "writer_state", "writer_submit",
};

// What the island page sends the core: presses, the nudge, its drop chat and its prompts.
const std::vector<std::string> kIslandEvents = {
    "island-pressed", "island-action", "island-dismiss-nudge",
    "drop-chat-send", "drop-chat-new", "drop-chat-open-window", "drop-chat-closed", "drop-chat-kind-changed",
    "drop-project-pick", "drop-project-create", "drop-projects-refresh",
    "drop-prompt-submit", "drop-prompt-dismiss", "drop-prompt-interact", "drop-prompt-leave-unread",
};

shell::CommandGrant listed(std::string pattern, std::vector<std::string> commands) {
  return shell::CommandGrant{std::move(pattern), shell::CommandScope::Listed, std::move(commands)};
}

}  // namespace

std::span<const std::string_view> window_patterns() { return kWindowPatterns; }

std::span<const std::string_view> allowed_operations() { return kAllowedOperations; }

std::vector<shell::CommandGrant> command_grants() {
  return {
      listed("chat", kChatCommands),
      // The halo, ink and lasso pages only listen and emit; the hoop page draws what the island
      // sends; the field face only reads the writer's state.
      listed("cursor-halo", {}),
      listed("dashboard", kDashboardCommands),
      listed("field-face", {"writer_state"}),
      listed("head-*", kIslandCommands),
      listed("hoop", {}),
      listed("ink", {}),
      listed("island", kIslandCommands),
      // The confirmation card reads its card and answers it, nothing else.
      listed("issue-confirm", {"issue_confirm_answer", "issue_confirm_get"}),
      listed("lasso", {}),
      listed("onboarding", kOnboardingCommands),
      listed("writer", kWriterCommands),
  };
}

std::vector<shell::EventGrant> event_grants() {
  // The chat, writer and field-face pages only call commands and listen.
  return {
      {"cursor-halo", {"cursor-halo-ready"}},
      {"dashboard", {"dashboard-ready"}},
      {"head-*", kIslandEvents},
      {"hoop", {"hoop-ready"}},
      {"ink", {"ink-ready", "ink-lines", "ink-done", "ink-log"}},
      {"island", kIslandEvents},
      {"lasso", {"lasso-ready"}},
      {"onboarding", {"onboarding-ready"}},
  };
}

std::vector<std::string> opener_patterns() { return {"mailto:*", "tel:*", "http://*", "https://*"}; }

shell::PermissionTable page_permission_table() {
  shell::PermissionTable table;
  std::vector<std::string> patterns(kWindowPatterns.begin(), kWindowPatterns.end());
  for (std::string_view operation : kAllowedOperations) {
    table.operations.emplace(std::string(operation), patterns);
  }
  table.commands = command_grants();
  table.events = event_grants();
  std::vector<std::string> emitters;
  for (const auto& grant : table.events) {
    emitters.push_back(grant.window_pattern);
  }
  table.operations[std::string(shell::kOpEventEmit)] = std::move(emitters);
  return table;
}

}  // namespace zanvel::context
