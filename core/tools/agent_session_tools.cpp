#include <fmt/format.h>

#include "core/tools/groups.h"

namespace zanvel::tools::declarations {
namespace {

nlohmann::json questions_schema() {
  nlohmann::json option = with_required(
      object_schema({{"label", property_schema("Concise option label", "STRING")},
                     {"description", property_schema("Short trade-off or detail", "STRING")}}),
      {"label"});
  nlohmann::json question = with_required(
      object_schema({
          {"id", property_schema("Short unique question id, e.g. q1", "STRING")},
          {"header", property_schema("Short 1-2 word chip label", "STRING")},
          {"question", property_schema("Complete question ending with ?", "STRING")},
          {"multi_select", property_schema("Allow selecting multiple options", "BOOLEAN")},
          {"options", {{"type", "ARRAY"}, {"items", std::move(option)}}},
      }),
      {"question", "options"});
  return {{"type", "ARRAY"},
          {"description", "1 to 4 questions to ask the user"},
          {"items", std::move(question)}};
}

ToolDeclaration ask_question(const PlatformWords& words) {
  return declare_object(
      "ask_question",
      fmt::format("Ask the user 1 to 4 concise structured questions with clickable option "
                  "alternatives (single or multi-select) plus free-text answer. Shows by the "
                  "Zanvel avatar eyes on {} and waits for the user's answer.",
                  words.platform_word),
      with_required(object_schema({{"questions", questions_schema()}}), {"questions"}));
}

nlohmann::json session_id() {
  return property_schema("Session id from agent_list_sessions", "STRING");
}

}  // namespace

std::vector<ToolDeclaration> agent_session_tools(HostPlatform platform) {
  std::vector<ToolDeclaration> tools;
  tools.reserve(6);
  tools.push_back(ask_question(platform_words(platform)));
  tools.push_back(
      {{"name", "agent_list_sessions"},
       {"description",
        "List live open interactive coding-agent sessions (such as vek native terminals or VeK "
        "desktop) connected to Zanvel, and Zanvel's own sub-agents started with hand_off_task."}});
  tools.push_back(declare_object(
      "agent_read_context",
      "Read the recent turns of a connected coding-agent session or one of Zanvel's sub-agents, "
      "each trimmed, so you can summarize it or craft a follow-up prompt.",
      with_required(
          object_schema({{"session_id", session_id()},
                         {"max_messages",
                          property_schema("Number of recent turns to read (default 6, at most 20)",
                                          "INTEGER")}}),
          {"session_id"})));
  tools.push_back(declare_object(
      "agent_send_prompt",
      "Send a follow-up prompt to a live connected coding-agent session (such as vek native).",
      with_required(
          object_schema({{"session_id", session_id()},
                         {"text", property_schema("Prompt text to send to the agent", "STRING")},
                         {"mode", property_schema("follow_up (default) or steer", "STRING")}}),
          {"session_id", "text"})));
  tools.push_back(declare_object(
      "agent_stop",
      "Stop a coding agent's running work, as its Stop button does: one of Zanvel's sub-agents "
      "or a Zanvel Chat thread.",
      with_required(object_schema({{"session_id", session_id()}}), {"session_id"})));
  tools.push_back(declare_object(
      "agent_answer_question", "Answer an open question from a connected coding-agent session.",
      with_required(
          object_schema({
              {"request_id", property_schema("Pending question request_id", "STRING")},
              {"question_id", property_schema("Question id inside the request (optional for "
                                              "single-question)",
                                              "STRING")},
              {"selected", string_array_schema("Selected option labels")},
              {"text", property_schema("Free-text answer or comment", "STRING")},
          }),
          {"request_id"})));
  return tools;
}

}  // namespace zanvel::tools::declarations
