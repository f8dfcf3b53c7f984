#include <fmt/format.h>

#include "core/tools/groups.h"

namespace zanvel::tools::declarations {
namespace {

constexpr const char* kHandOffDescription =
    "Start a coding job in a project as a thread in Zanvel Chat: kind casual runs on the Casual "
    "agent, kind complex on vek. The goal is sent to the agent as the user's request: give the "
    "whole job in the user's words, plus one line of context from the conversation that the agent "
    "needs (for example what Zanvel just tried and what came back). A second Zanvel on the screen "
    "edge brings its questions and results. It starts at once: call it only after the user said "
    "yes. With draft set it only opens the job unsent in Zanvel Chat.";

nlohmann::json answers_schema() {
  nlohmann::json item = object_schema({
      {"question_id",
       property_schema("Question id; leave empty when there is one question", "STRING")},
      {"selected", string_array_schema("Option labels the user picked")},
      {"text", property_schema("The user's own words, when no option fits", "STRING")},
  });
  return {{"type", "ARRAY"}, {"items", std::move(item)}};
}

}  // namespace

ToolDeclaration handoff_tool(HostPlatform platform) {
  const std::string new_project = fmt::format(
      "Only when the user wants a new project: its folder name. Zanvel creates {}/<name> with "
      "git and starts the agent there.",
      platform_words(platform).projects_folder);
  nlohmann::json kind = {
      {"type", "STRING"},
      {"enum", {"casual", "complex"}},
      {"description",
       "casual: a small job (look something up in the code, a small fix, run a check). complex: "
       "a big or long-running job (build or fix something, research across a codebase)."}};
  nlohmann::json parameters = object_schema({
      {"goal", property_schema("The whole job in the user's words, with every detail, goal and "
                               "constraint they gave",
                               "STRING")},
      {"folder", property_schema("Folder of the project the job is about, from list_projects. "
                                 "Leave empty when new_project is set.",
                                 "STRING")},
      {"new_project", property_schema(new_project, "STRING")},
      {"agent", property_schema("Leave empty: kind picks Casual or Complex. Only when the user "
                                "names another agent: its id from Zanvel Chat",
                                "STRING")},
      {"screenshot", property_schema("Attach a screenshot of the screen to the job. Set it when "
                                     "the problem or what the user points at is on screen.",
                                     "BOOLEAN")},
      {"kind", std::move(kind)},
      {"draft", property_schema("Only when the user asks for drafts: open the job as an unsent "
                                "draft in Zanvel Chat for them to read and send. No yes needed.",
                                "BOOLEAN")},
      {"files", string_array_schema("Full paths of files to attach, from search_files or list_files")},
      {"finder_selection", property_schema("Attach the files selected in Finder", "BOOLEAN")},
  });
  return declare_object("hand_off_task", kHandOffDescription,
                     with_required(std::move(parameters), {"goal"}));
}

std::vector<ToolDeclaration> agents_chat_tools() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_object(
      "zanvel_agents_tasks",
      "The jobs handed off to Zanvel Chat: title, project, stage (working, question, result, "
      "problem), what was last asked, the summary of what it turned in, and open questions with "
      "their options. Give an id to also read that job's latest messages.",
      object_schema(
          {{"id", property_schema("A job id from the list, to read its latest messages",
                                  "STRING")}})));
  tools.push_back(declare_object(
      "zanvel_agents_reply",
      "Send the user's follow-up to a handed-off job: it steers a job that is working, or starts "
      "the next turn after a result or a problem.",
      with_required(
          object_schema({{"id", property_schema("Job id from zanvel_agents_tasks", "STRING")},
                         {"text", property_schema("The follow-up in the user's words", "STRING")}}),
          {"id", "text"})));
  tools.push_back(declare_object(
      "zanvel_agents_answer",
      "Answer a handed-off job's open question with what the user said: picked option labels, or "
      "their own words.",
      with_required(
          object_schema({{"id", property_schema("Job id from zanvel_agents_tasks", "STRING")},
                         {"answers", answers_schema()}}),
          {"id", "answers"})));
  return tools;
}

}  // namespace zanvel::tools::declarations
