#include "core/chat/tools_routes.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/agent/tool_availability.h"
#include "core/connections/services.h"
#include "core/screen/desktop_tools.h"

namespace zanvel::chat {
namespace {

using agent::tool_dispatch::Availability;
using agent::tool_dispatch::is_input_tool;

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

bool connection_serves(std::string_view name, const connections::ConnectionServices& services) {
  if (one_of(kGitHubTools, name)) return services.github != nullptr;
  if (one_of(kCalendarTools, name)) return services.calendar != nullptr;
  if (one_of(kBridgeTools, name)) return services.bridge != nullptr;
  if (one_of(kSubagentTools, name)) return services.subagents != nullptr;
  return false;
}

}  // namespace

ToolRoute route_of(std::string_view name, const ToolReach& reach) {
  if (reach.connections != nullptr && connection_serves(name, *reach.connections)) {
    return ToolRoute::Connection;
  }
  if (name == "recall" && reach.memory) return ToolRoute::Recall;
  if (name == "remember" && reach.memory) return ToolRoute::Remember;
  if (name == "read_snapshots") return ToolRoute::ReadSnapshots;
  if (name == "pause_capture") return ToolRoute::PauseCapture;
  if (name == "read_file") return ToolRoute::ReadFile;
  if (name == "list_files") return ToolRoute::ListFiles;
  if (name == "search_files") return ToolRoute::SearchFiles;
  if (name == "zanvel_guide") return ToolRoute::Guide;
  if (name == "web_search" && reach.provider) return ToolRoute::WebSearch;
  if (is_input_tool(name) && reach.input) return ToolRoute::Input;
  if (agent::tool_dispatch::is_reminder_tool(name)) return ToolRoute::Reminders;
  if (name == "run_shell") return ToolRoute::RunShell;
  if (name == "report_issue" && reach.issue_reports) return ToolRoute::ReportIssue;
  return ToolRoute::Refused;
}

nlohmann::json refusal(std::string_view name, const ToolReach& reach) {
  const auto error = [](std::string text) { return nlohmann::json{{"error", std::move(text)}}; };
  if (is_input_tool(name) && !reach.input) return error(agent::tool_dispatch::no_input_backend_text(name));
  if (name == "web_search" && !reach.provider) {
    return error("Web search is not available without a configured provider.");
  }
  if ((name == "recall" || name == "remember") && !reach.memory) {
    return error(fmt::format("Tool '{}' is not available: no memory store is configured.", name));
  }
  const auto row = agent::tool_dispatch::tool_availability(name);
  if (row && row->availability == Availability::Planned && !screen::ScreenTools::handles(name)) {
    return error(agent::tool_dispatch::planned_text(name, row->milestone));
  }
  if (screen::ScreenTools::handles(name) || (row && row->availability == Availability::Core) ||
      name == "report_zanvel_issue" || name == "report_issue") {
    return error(fmt::format("Tool '{}' is not available on this system yet.", name));
  }
  return error(agent::tool_dispatch::unknown_tool_text(name));
}

}  // namespace zanvel::chat
