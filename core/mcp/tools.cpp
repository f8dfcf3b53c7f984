#include "core/mcp/tools.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/unicode_text.h"
#include "core/mcp/activity.h"
#include "core/memory/store.h"
#include "core/util/text.h"

namespace zanvel::mcp::tools {
namespace {

struct Property {
  std::string_view name;
  std::string_view description;
};

struct ToolDescriptor {
  std::string_view name;
  std::string_view description;
  std::vector<Property> properties;
  std::vector<std::string_view> required;
};

const std::vector<ToolDescriptor>& descriptors() {
  static const std::vector<ToolDescriptor> table = {
      {"zanvel_core_memory", "Read Zanvel's short standing core notes about the user (memory/core.md).", {}, {}},
      {"zanvel_recall",
       "Search Zanvel's Markdown memory (facts, preferences, procedures, people), daily summaries, and screen activity. "
       "Pass scope 'all' (default), 'memory', 'activity', 'recent' (minutes in query, default 30), or 'summary'. Open "
       "snapshot ids with zanvel_snapshots before quoting.",
       {{"query", "Terms to look up, empty or '*' for recent notes, or minutes for scope=recent"},
        {"scope", "all, memory, activity, recent, or summary"},
        {"days", "Days back for activity search, default 30"}},
       {}},
      {"zanvel_remember", "Save a durable note to Zanvel's Markdown memory, or kind 'core' to add a standing core note.",
       {{"text", "One self-contained note"},
        {"kind", "fact, preference, procedure, person, lesson, saved, or core; defaults to fact"},
        {"title", "Optional short title"},
        {"source", "Optional link or origin of a saved item"},
        {"collection", "Optional short plural label for a saved item, e.g. Recipes"},
        {"project", "Absolute path of the project folder when the note is about that project only"}},
       {"text"}},
      {"zanvel_snapshots", "Read the full captured text of activity snapshots by comma-separated id.",
       {{"ids", "Comma-separated snapshot ids from zanvel_recall"}},
       {"ids"}},
      {"zanvel_chronicle", "Read Zanvel's daily summaries of what the user did in a period.",
       {{"period", "today, yesterday, this week, last week, this month, last month, or YYYY-MM-DD"}},
       {"period"}},
  };
  return table;
}

nlohmann::json tool_json(const ToolDescriptor& tool) {
  nlohmann::json properties = nlohmann::json::object();
  for (const auto& property : tool.properties) {
    properties[std::string(property.name)] = {{"type", "string"}, {"description", property.description}};
  }
  auto required = nlohmann::json::array();
  for (const auto name : tool.required) required.push_back(name);
  return {{"name", tool.name},
          {"description", tool.description},
          {"inputSchema",
           {{"type", "object"}, {"properties", properties}, {"required", required}, {"additionalProperties", false}}}};
}

bool arguments_fit(const ToolDescriptor& tool, const nlohmann::json& arguments) {
  for (const auto& [name, value] : arguments.items()) {
    const bool declared = std::any_of(tool.properties.begin(), tool.properties.end(),
                                      [&](const Property& p) { return p.name == name; });
    if (!declared || !value.is_string()) return false;
  }
  for (const auto name : tool.required) {
    const auto it = arguments.find(name);
    if (it == arguments.end() || util::trim_whitespace(it->get<std::string>()).empty()) return false;
  }
  return true;
}

std::string argument(const nlohmann::json& arguments, const char* name) {
  const auto it = arguments.find(name);
  return it == arguments.end() ? std::string() : it->get<std::string>();
}

std::string trimmed(const nlohmann::json& arguments, const char* name) {
  return std::string(util::trim_whitespace(argument(arguments, name)));
}

nlohmann::json recall(server::McpServerState& state, const nlohmann::json& arguments) {
  const std::string query = argument(arguments, "query");
  std::string scope = trimmed(arguments, "scope");
  if (scope.empty()) {
    const std::string_view q = util::trim_whitespace(query);
    scope = q.empty() || q == "*" ? "memory" : "all";
  }
  const auto days = activity::parse_integer(trimmed(arguments, "days")).value_or(30);
  return activity::run_activity_tool(state.home, *state.store, query, scope, days);
}

nlohmann::json remember(server::McpServerState& state, const nlohmann::json& arguments) {
  std::string kind = trimmed(arguments, "kind");
  if (kind.empty()) kind = trimmed(arguments, "source").empty() && trimmed(arguments, "collection").empty() ? "fact" : "saved";
  // A standing fact from an outside tool waits in the inbox for the dream pass to judge.
  if (files::to_lower(kind) == "core") kind = "fact";
  const std::string title = trimmed(arguments, "title");
  std::optional<std::string_view> maybe_title;
  if (!title.empty()) maybe_title = title;
  return {{"stored", memory::store::remember(*state.store, kind, argument(arguments, "text"), maybe_title, true)}};
}

nlohmann::json run_tool(server::McpServerState& state, std::string_view name, const nlohmann::json& arguments) {
  if (name == "zanvel_core_memory") return {{"core", memory::store::read_core(*state.store)}};
  if (name == "zanvel_recall") return recall(state, arguments);
  if (name == "zanvel_remember") return remember(state, arguments);
  if (name == "zanvel_snapshots") return activity::read_snapshots(state.home, argument(arguments, "ids"));
  return activity::read_chronicle_period(state.home, argument(arguments, "period"));
}

}  // namespace

nlohmann::json list_tools() {
  auto tools = nlohmann::json::array();
  for (const auto& tool : descriptors()) tools.push_back(tool_json(tool));
  return tools;
}

nlohmann::json call_tool(server::McpServerState& state, const nlohmann::json& id, const nlohmann::json& params,
                         bool versioned) {
  const auto name_it = params.find("name");
  const auto& table = descriptors();
  const auto tool = std::find_if(table.begin(), table.end(), [&](const ToolDescriptor& t) {
    return name_it != params.end() && name_it->is_string() && name_it->get<std::string>() == t.name;
  });
  if (tool == table.end()) return server::error_response(id, -32602, "Missing or unknown tool name");
  const std::string invalid = "Invalid arguments for " + std::string(tool->name);
  const auto args_it = params.find("arguments");
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  const nlohmann::json& arguments = args_it != params.end() ? *args_it : kNoArguments;
  if (!arguments.is_object() || !arguments_fit(*tool, arguments)) return server::error_response(id, -32602, invalid);
  nlohmann::json output = run_tool(state, tool->name, arguments);
  const auto error = output.find("error");
  if (tool->name != "zanvel_core_memory" && tool->name != "zanvel_remember" && error != output.end() &&
      error->is_string()) {
    return server::success_response(
        id, {{"content", {{{"type", "text"}, {"text", error->get<std::string>()}}}}, {"isError", true}}, versioned);
  }
  const std::string text = output.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::json result = {{"content", {{{"type", "text"}, {"text", text}}}}};
  if (versioned) result["structuredContent"] = std::move(output);
  return server::success_response(id, std::move(result), versioned);
}

}  // namespace zanvel::mcp::tools
