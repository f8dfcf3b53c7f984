#include "app/commands/command_names.h"

#include <algorithm>
#include <array>

namespace zanvel::commands {

namespace {

constexpr std::array kNames = std::to_array<CommandName>({
    {"chat_consolidate", Runs::Inline},
    {"chat_context", Runs::Task},
    {"chat_learn", Runs::Inline},
    {"chat_store_delete", Runs::Task},
    {"chat_store_load", Runs::Task},
    {"chat_store_write", Runs::Task},
    {"chat_sync_island", Runs::Inline},
    {"chat_tool_declarations", Runs::Inline},
    {"chat_tool_label", Runs::Inline},
    {"chat_tool_run", Runs::Task},
    {"chat_turn_cancel", Runs::Inline},
    {"chat_turn_failed", Runs::Inline},
    {"chat_turn_start", Runs::Inline},
    {"dashboard_account_check_access", Runs::Task},
    {"dashboard_account_cloud_context", Runs::Task},
    {"dashboard_account_create_token", Runs::Task},
    {"dashboard_account_get", Runs::Inline},
    {"dashboard_account_save_gateway", Runs::Inline},
    {"dashboard_account_send_invite", Runs::Task},
    {"dashboard_account_sign_in", Runs::Inline},
    {"dashboard_account_sign_out", Runs::Inline},
    {"dashboard_account_test_provider", Runs::Task},
    {"dashboard_account_update_provider", Runs::Inline},
    {"dashboard_agents_get", Runs::Inline},
    {"dashboard_agents_update", Runs::Inline},
    {"dashboard_appearance_get", Runs::Inline},
    {"dashboard_appearance_update", Runs::Inline},
    {"dashboard_connections_add_server", Runs::Task},
    {"dashboard_connections_calendar_connect", Runs::Task},
    {"dashboard_connections_calendar_disconnect", Runs::Task},
    {"dashboard_connections_get", Runs::Task},
    {"dashboard_connections_github_disconnect", Runs::Task},
    {"dashboard_connections_github_save", Runs::Task},
    {"dashboard_connections_remove_server", Runs::Task},
    {"dashboard_connections_toggle_server", Runs::Task},
    {"dashboard_connections_toggle_skill", Runs::Task},
    {"dashboard_help_action", Runs::Inline},
    {"dashboard_help_get", Runs::Inline},
    {"dashboard_home", Runs::Task},
    {"dashboard_memory_delete", Runs::Inline},
    {"dashboard_memory_dream", Runs::Task},
    {"dashboard_memory_get", Runs::Inline},
    {"dashboard_memory_open_folder", Runs::Inline},
    {"dashboard_memory_save_core", Runs::Inline},
    {"dashboard_memory_update", Runs::Inline},
    {"dashboard_open_url", Runs::Inline},
    {"dashboard_privacy_get", Runs::Task},
    {"dashboard_privacy_pause_capture", Runs::Inline},
    {"dashboard_privacy_set_ignore_list", Runs::Inline},
    {"dashboard_privacy_set_startup", Runs::Inline},
    {"dashboard_reminders_cancel", Runs::Inline},
    {"dashboard_reminders_get", Runs::Inline},
    {"dashboard_reminders_update", Runs::Inline},
    {"dashboard_store_get", Runs::Inline},
    {"dashboard_store_install", Runs::Task},
    {"dashboard_store_open_app", Runs::Task},
    {"dashboard_store_refresh", Runs::Task},
    {"dashboard_store_set_enabled", Runs::Inline},
    {"dashboard_store_toggle_addon", Runs::Inline},
    {"dashboard_store_uninstall", Runs::Inline},
    {"dashboard_timeline_get", Runs::Inline},
    {"dashboard_updates_check", Runs::Task},
    {"dashboard_updates_get", Runs::Inline},
    {"dashboard_updates_install", Runs::Task},
    {"dashboard_updates_set_github_username", Runs::Inline},
    {"dashboard_updates_skip", Runs::Inline},
    {"dashboard_voice_get", Runs::Inline},
    {"dashboard_voice_update", Runs::Inline},
    {"island_get_env", Runs::Inline},
    {"island_hoop_command", Runs::Inline},
    {"island_pointer_grab", Runs::Inline},
    {"island_save_placement", Runs::Inline},
    {"island_set_frame", Runs::Inline},
    {"issue_confirm_answer", Runs::Inline},
    {"issue_confirm_get", Runs::Inline},
    {"onboarding_action", Runs::Inline},
    {"onboarding_speaker_check", Runs::Task},
    {"onboarding_speaker_test", Runs::Task},
    {"onboarding_state", Runs::Inline},
    {"onboarding_voice_preview", Runs::Inline},
    {"set_interactive", Runs::Inline},
    {"writer_cancel", Runs::Task},
    {"writer_dictate_cancel", Runs::Inline},
    {"writer_draft_changed", Runs::Inline},
    {"writer_state", Runs::Inline},
    {"writer_submit", Runs::Task},
});

static_assert(std::ranges::is_sorted(kNames, {}, &CommandName::name));

}  // namespace

std::span<const CommandName> command_names() {
  return kNames;
}

std::optional<CommandName> find_command_name(std::string_view name) {
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return std::nullopt;
  auto found = std::ranges::lower_bound(kNames, name, {}, &CommandName::name);
  if (found == kNames.end() || found->name != name) return std::nullopt;
  return *found;
}

}  // namespace zanvel::commands
