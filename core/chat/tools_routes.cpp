#include "core/chat/tools_routes.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/connections/services.h"

namespace zanvel::chat {
namespace {

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 6> kGitHubTools = {
    "github_read", "github_inbox", "github_search", "github_my_work", "github_comment", "github_connect"};
constexpr std::array<std::string_view, 6> kCalendarTools = {
    "calendar_event", "calendar_day", "calendar_find", "calendar_change", "calendar_delete",
    "calendar_connect"};
constexpr std::array<std::string_view, 6> kBridgeTools = {
    "agent_list_sessions", "agent_read_context", "agent_send_prompt", "agent_stop",
    "agent_answer_question", "ask_question"};
constexpr std::array<std::string_view, 7> kSubagentTools = {
    "list_projects", "hand_off_task", "zanvel_agents_tasks", "zanvel_agents_reply",
    "zanvel_agents_answer", "list_agent_threads", "open_agent_thread"};
constexpr std::array<std::string_view, 6> kInputTools = {"move_mouse", "click",     "drag",
                                                         "scroll",     "type_text", "press_keys"};

// Tools this system has no executor for: screen looks, apps and tabs, lessons, the capture and
// its saved text, reminders, the voice-only tools and the issue report.
constexpr std::array<std::string_view, 18> kNotHereYet = {
    "draw",          "open_app",       "open_url",      "list_open",      "list_tabs",
    "switch_tab",    "show_screen",    "replay_lesson", "look_at_screen",
    "pause_capture", "set_briefs",     "set_reminder",  "nudge_history",  "list_reminders",
    "cancel_reminder", "end_conversation", "ignore_audio", "report_zanvel_issue"};

struct Planned {
  std::string_view name;
  std::string_view label;
};
constexpr std::array<Planned, 5> kPlanned = {{{"read_field", "M6 Writer"},
                                              {"write_text", "M6 Writer"},
                                              {"mail_find", "Gmail"},
                                              {"mail_read", "Gmail"},
                                              {"mail_draft", "Gmail"}}};

bool connection_serves(std::string_view name, const connections::ConnectionServices& services) {
  if (one_of(kGitHubTools, name)) return services.github != nullptr;
  if (one_of(kCalendarTools, name)) return services.calendar != nullptr;
  if (one_of(kBridgeTools, name)) return services.bridge != nullptr;
  if (one_of(kSubagentTools, name)) return services.subagents != nullptr;
  return false;
}

}  // namespace

bool is_input_tool(std::string_view name) { return one_of(kInputTools, name); }

ToolRoute route_of(std::string_view name, const ToolReach& reach) {
  if (reach.connections != nullptr && connection_serves(name, *reach.connections)) {
    return ToolRoute::Connection;
  }
  if (name == "recall" && reach.memory) return ToolRoute::Recall;
  if (name == "remember" && reach.memory) return ToolRoute::Remember;
  if (name == "read_snapshots") return ToolRoute::ReadSnapshots;
  if (name == "read_file") return ToolRoute::ReadFile;
  if (name == "list_files") return ToolRoute::ListFiles;
  if (name == "search_files") return ToolRoute::SearchFiles;
  if (name == "zanvel_guide") return ToolRoute::Guide;
  if (name == "web_search" && reach.provider) return ToolRoute::WebSearch;
  if (is_input_tool(name) && reach.input) return ToolRoute::Input;
  if (name == "run_shell") return ToolRoute::RunShell;
  return ToolRoute::Refused;
}

nlohmann::json refusal(std::string_view name, const ToolReach& reach) {
  const auto error = [](std::string text) { return nlohmann::json{{"error", std::move(text)}}; };
  if (is_input_tool(name) && !reach.input) {
    return error(fmt::format("Tool '{}' is not available: no input backend is configured.", name));
  }
  if (name == "web_search" && !reach.provider) {
    return error("Web search is not available without a configured provider.");
  }
  if ((name == "recall" || name == "remember") && !reach.memory) {
    return error(fmt::format("Tool '{}' is not available: no memory store is configured.", name));
  }
  if (one_of(kNotHereYet, name)) {
    return error(fmt::format("Tool '{}' is not available on this system yet.", name));
  }
  for (const Planned& planned : kPlanned) {
    if (planned.name == name) {
      return error(fmt::format("Tool '{}' is not available on this system yet (planned for {}).", name,
                               planned.label));
    }
  }
  return error(fmt::format("Unknown tool {}", name));
}

}  // namespace zanvel::chat
