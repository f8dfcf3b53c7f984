#include "core/agent/tool_availability.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace zanvel::agent::tool_dispatch {
namespace {

using enum Availability;

constexpr std::string_view kScreenAndLessons = "M5 Screen & Lessons";
constexpr std::string_view kWriter = "M6 Writer";
constexpr std::string_view kMail = "Gmail";

constexpr std::array<ToolAvailability, 62> kTable = {{
    {"end_conversation", Core, ""},
    {"ignore_audio", Core, ""},
    {"look_at_screen", Core, ""},
    {"remember", Available, ""},
    {"recall", Available, ""},
    {"list_files", Available, ""},
    {"read_file", Available, ""},
    {"search_files", Available, ""},
    {"zanvel_guide", Available, ""},
    {"web_search", Available, ""},
    {"list_open", Available, ""},
    {"open_app", Available, ""},
    {"list_tabs", Available, ""},
    {"switch_tab", Available, ""},
    {"open_url", Available, ""},
    {"show_screen", Available, ""},
    {"draw", Planned, kScreenAndLessons},
    {"replay_lesson", Planned, kScreenAndLessons},
    {"read_field", Planned, kWriter},
    {"write_text", Planned, kWriter},
    {"read_snapshots", Available, ""},
    {"pause_capture", Available, ""},
    {"report_issue", Available, ""},
    {"set_reminder", Available, ""},
    {"list_reminders", Available, ""},
    {"cancel_reminder", Available, ""},
    {"nudge_history", Available, ""},
    {"set_briefs", Available, ""},
    {"calendar_event", Available, ""},
    {"calendar_day", Available, ""},
    {"calendar_find", Available, ""},
    {"calendar_change", Available, ""},
    {"calendar_delete", Available, ""},
    {"calendar_connect", Available, ""},
    {"mail_find", Planned, kMail},
    {"mail_read", Planned, kMail},
    {"mail_draft", Planned, kMail},
    {"github_inbox", Available, ""},
    {"github_my_work", Available, ""},
    {"github_search", Available, ""},
    {"github_read", Available, ""},
    {"github_comment", Available, ""},
    {"github_connect", Available, ""},
    {"list_projects", Available, ""},
    {"hand_off_task", Available, ""},
    {"list_agent_threads", Available, ""},
    {"open_agent_thread", Available, ""},
    {"zanvel_agents_tasks", Available, ""},
    {"zanvel_agents_reply", Available, ""},
    {"zanvel_agents_answer", Available, ""},
    {"ask_question", Available, ""},
    {"agent_list_sessions", Available, ""},
    {"agent_read_context", Available, ""},
    {"agent_send_prompt", Available, ""},
    {"agent_stop", Available, ""},
    {"agent_answer_question", Available, ""},
    {"move_mouse", Available, ""},
    {"click", Available, ""},
    {"drag", Available, ""},
    {"scroll", Available, ""},
    {"type_text", Available, ""},
    {"press_keys", Available, ""},
}};

constexpr std::array<std::string_view, 6> kInputTools = {"drag",      "click",     "scroll",
                                                         "type_text", "move_mouse", "press_keys"};
constexpr std::array<std::string_view, 5> kReminderTools = {"set_briefs", "set_reminder", "nudge_history",
                                                            "list_reminders", "cancel_reminder"};

}  // namespace

std::optional<ToolAvailability> tool_availability(std::string_view name) {
  const auto row = std::ranges::find(kTable, name, &ToolAvailability::name);
  if (row == kTable.end()) return std::nullopt;
  return *row;
}

bool is_input_tool(std::string_view name) { return std::ranges::find(kInputTools, name) != kInputTools.end(); }

bool is_reminder_tool(std::string_view name) {
  return std::ranges::find(kReminderTools, name) != kReminderTools.end();
}

std::string planned_text(std::string_view name, std::string_view milestone) {
  return fmt::format("Tool '{}' is not available on this system yet (planned for {}).", name, milestone);
}

std::string no_input_backend_text(std::string_view name) {
  return fmt::format("Tool '{}' is not available: no input backend is configured.", name);
}

std::string no_desktop_backend_text(std::string_view name) {
  return fmt::format("Tool '{}' is not available: no desktop backend is configured.", name);
}

std::string unknown_tool_text(std::string_view name) { return fmt::format("Unknown tool {}", name); }

}  // namespace zanvel::agent::tool_dispatch
