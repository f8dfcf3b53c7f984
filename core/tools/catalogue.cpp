#include "core/tools/catalogue.h"

#include <algorithm>
#include <array>

#include "core/tools/groups.h"
#include "core/tools/inline_tools.h"

namespace zanvel::tools::declarations {
namespace {

constexpr std::size_t kBuiltInRoom = 56;

bool is_named(const nlohmann::json& entry, std::string_view name) {
  if (!entry.is_object()) return false;
  const auto found = entry.find("name");
  return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == name;
}

std::vector<ToolDeclaration> agent_session_list(const DeclarationOptions& options) {
  if (!options.agent_sessions) return {};
  std::vector<ToolDeclaration> list = agent_session_tools(options.platform);
  if (!options.voice) {
    std::erase_if(list, [](const nlohmann::json& entry) { return is_named(entry, "ask_question"); });
  }
  return list;
}

void append_coding_tools(std::vector<ToolDeclaration>& list, const DeclarationOptions& options) {
  list.push_back(inline_tools::list_projects());
  list.push_back(handoff_tool(options.platform));
  list.push_back(inline_tools::list_agent_threads());
  list.push_back(inline_tools::open_agent_thread());
  if (options.voice) append(list, agents_chat_tools());
}

std::string_view name_of(const nlohmann::json& entry) {
  const auto found = entry.find("name");
  if (found == entry.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// Every object of the voice list says whether the model waits for its answer.
void mark_behavior(std::vector<ToolDeclaration>& list, std::span<const std::string> non_blocking) {
  for (auto& entry : list) {
    if (!entry.is_object()) continue;
    const std::string_view name = name_of(entry);
    const bool is_non_blocking =
        name == "draw" || std::ranges::find(non_blocking, name) != non_blocking.end();
    entry["behavior"] = is_non_blocking ? "NON_BLOCKING" : "BLOCKING";
  }
}

// The tools that need the desktop ports of an X display.
constexpr std::array<std::string_view, 17> kDisplayTools = {
    "list_open",  "open_app",       "list_tabs",   "switch_tab", "open_url", "draw",
    "replay_lesson", "read_field",  "write_text",  "look_at_screen", "show_screen", "type_text",
    "press_keys", "move_mouse",     "click",       "drag",       "scroll"};

}  // namespace

void append(std::vector<ToolDeclaration>& list, std::vector<ToolDeclaration> more) {
  for (auto& declaration : more) list.push_back(std::move(declaration));
}

std::vector<ToolDeclaration> build_tool_declarations(const DeclarationOptions& options) {
  const PlatformWords& words = platform_words(options.platform);
  std::vector<ToolDeclaration> agent_sessions = agent_session_list(options);

  std::vector<ToolDeclaration> list;
  list.reserve(kBuiltInRoom + options.extension_declarations.size());
  append(list, desktop_tools(options.platform));
  append(list, inline_tools::screen_view_tools());
  append(list, inline_tools::keyboard_tools(words));
  append(list, inline_tools::pointer_tools());
  list.push_back(inline_tools::guide_tool());
  if (options.coding_agents) append_coding_tools(list, options);
  list.push_back(inline_tools::report_issue(words));
  append(list, inline_tools::reminder_tools());
  append(list, inline_tools::calendar_booking_tools(words));
  append(list, calendar_tools());
  append(list, mail_tools());
  append(list, github_tools());
  append(list, std::move(agent_sessions));
  for (const auto& extension : options.extension_declarations) list.push_back(extension);

  if (options.voice) {
    append(list, inline_tools::voice_tail());
    mark_behavior(list, options.non_blocking_names);
  } else {
    list.push_back(inline_tools::run_shell(words));
  }
  if (options.desktop == DesktopReach::NoDisplay) {
    std::erase_if(list, [](const ToolDeclaration& entry) {
      return std::ranges::find(kDisplayTools, name_of(entry)) != kDisplayTools.end();
    });
  }
  return list;
}

}  // namespace zanvel::tools::declarations
