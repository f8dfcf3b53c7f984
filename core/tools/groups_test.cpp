#include "core/tools/groups.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::tools::declarations {
namespace {

const nlohmann::json& by_name(const std::vector<ToolDeclaration>& list, std::string_view name) {
  for (const auto& entry : list) {
    if (entry["name"] == name) return entry;
  }
  static const nlohmann::json missing;
  ADD_FAILURE() << "missing " << name;
  return missing;
}

std::vector<std::string> names(const std::vector<ToolDeclaration>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry["name"]);
  return out;
}

nlohmann::json without_texts(nlohmann::json value) {
  if (value.is_object()) {
    value.erase("description");
    for (auto& [key, member] : value.items()) member = without_texts(member);
  } else if (value.is_array()) {
    for (auto& member : value) member = without_texts(member);
  }
  return value;
}

struct DesktopWords {
  HostPlatform platform;
  std::string platform_word;
  std::string browsers_short;
  std::string browsers_and;
  std::string browsers_or;
  std::string list_files_example;
  std::string undo;
};

void PrintTo(const DesktopWords& c, std::ostream* out) { *out << c.platform_word; }

class DesktopGroup : public testing::TestWithParam<DesktopWords> {};

TEST_P(DesktopGroup, FillsThePlatformTexts) {
  const DesktopWords w = GetParam();
  const auto tools = desktop_tools(w.platform);
  auto property = [&](std::string_view tool, std::string_view name) {
    return by_name(tools, tool)["parameters"]["properties"][std::string(name)]["description"];
  };
  EXPECT_EQ(by_name(tools, "open_app")["description"],
            "Open or bring forward a " + w.platform_word +
                " app. It searches the installed apps by name (part of the name is enough); when "
                "several match, nothing opens and it returns their names to choose from.");
  EXPECT_EQ(property("open_app", "name"), "App name or part of it, for example " + w.browsers_short);
  EXPECT_EQ(by_name(tools, "list_tabs")["description"],
            "List the open tabs in " + w.browsers_and +
                " (those that are running) with each tab's id, title and address.");
  EXPECT_EQ(by_name(tools, "switch_tab")["description"],
            "Bring a " + w.browsers_or + " tab to the front by its id from list_tabs.");
  EXPECT_EQ(property("list_files", "path"),
            "Folder, absolute or starting with ~, for example " + w.list_files_example);
  const std::string write_text = by_name(tools, "write_text")["description"];
  EXPECT_TRUE(write_text.ends_with("The user can undo it with " + w.undo + ".")) << write_text;
  for (const char* tool : {"list_files", "read_file", "search_files"}) {
    const std::string text = by_name(tools, tool)["description"];
    EXPECT_NE(text.find(" on the " + w.platform_word + ", read-only"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopGroup,
    testing::Values(
        DesktopWords{HostPlatform::Mac, "Mac", "Safari or chrome", "Safari and Google Chrome",
                     "Safari or Google Chrome", "~/projects/zanvel", "Cmd+Z"},
        DesktopWords{HostPlatform::PC, "PC", "Edge or chrome", "Microsoft Edge and Google Chrome",
                     "Microsoft Edge or Google Chrome", "%USERPROFILE%\\projects/zanvel", "Ctrl+Z"},
        DesktopWords{HostPlatform::Linux, "computer", "Firefox or chrome",
                     "Firefox and Google Chrome", "Firefox or Google Chrome", "~/projects/zanvel",
                     "Ctrl+Z"}));

TEST(DesktopGroup, SameToolsAndParametersOnEveryPlatform) {
  const auto mac = desktop_tools(HostPlatform::Mac);
  const auto pc = desktop_tools(HostPlatform::PC);
  const auto linux_tools = desktop_tools(HostPlatform::Linux);
  EXPECT_EQ(names(linux_tools),
            (std::vector<std::string>{"list_open", "open_app", "list_tabs", "switch_tab",
                                      "open_url", "draw", "replay_lesson", "recall", "remember",
                                      "read_snapshots", "list_files", "read_file", "search_files",
                                      "read_field", "write_text", "pause_capture"}));
  for (std::size_t i = 0; i < linux_tools.size(); ++i) {
    EXPECT_EQ(without_texts(mac[i]), without_texts(linux_tools[i]));
    EXPECT_EQ(without_texts(pc[i]), without_texts(linux_tools[i]));
  }
  // Texts without a placeholder are the same everywhere.
  for (const char* tool : {"list_open", "open_url", "draw", "recall", "remember", "pause_capture"}) {
    EXPECT_EQ(by_name(mac, tool), by_name(pc, tool)) << tool;
  }
}

TEST(DesktopGroup, ParameterShapes) {
  const auto tools = desktop_tools(HostPlatform::Linux);
  for (const char* tool : {"list_open", "list_tabs", "read_field"}) {
    EXPECT_FALSE(by_name(tools, tool).contains("parameters")) << tool;
  }
  for (const char* tool : {"replay_lesson", "pause_capture"}) {
    EXPECT_EQ(by_name(tools, tool)["parameters"]["required"], nlohmann::json::array()) << tool;
  }
  EXPECT_EQ(by_name(tools, "search_files")["parameters"]["required"],
            (nlohmann::json{"path", "query"}));
  EXPECT_EQ(by_name(tools, "remember")["parameters"]["properties"]["attachment"]["type"], "BOOLEAN");
  EXPECT_EQ(by_name(tools, "recall")["parameters"]["properties"]["days"]["type"], "INTEGER");
  EXPECT_EQ(by_name(tools, "read_file")["parameters"]["properties"]["from_line"],
            (nlohmann::json{{"type", "INTEGER"}, {"description", "First line to read, default 1"}}));
}

TEST(HandoffGroup, NewProjectTextNamesTheProjectsFolder) {
  auto text = [](HostPlatform platform) {
    return handoff_tool(platform)["parameters"]["properties"]["new_project"]["description"]
        .get<std::string>();
  };
  const std::string tail = "/<name> with git and starts the agent there.";
  EXPECT_TRUE(text(HostPlatform::PC).ends_with("creates %USERPROFILE%\\projects" + tail));
  EXPECT_TRUE(text(HostPlatform::Mac).ends_with("creates ~/projects" + tail));
  EXPECT_TRUE(text(HostPlatform::Linux).ends_with("creates ~/projects" + tail));
}

TEST(HandoffGroup, Shapes) {
  const auto hand_off = handoff_tool(HostPlatform::Linux);
  const auto& properties = hand_off["parameters"]["properties"];
  EXPECT_EQ(hand_off["parameters"]["required"], (nlohmann::json{"goal"}));
  EXPECT_EQ(properties.size(), 9u);
  EXPECT_EQ(properties["kind"]["enum"], (nlohmann::json{"casual", "complex"}));
  EXPECT_EQ(properties["files"]["items"], (nlohmann::json{{"type", "STRING"}}));
  EXPECT_EQ(properties["finder_selection"]["description"], "Attach the files selected in Finder");

  const auto agents = agents_chat_tools();
  EXPECT_EQ(names(agents), (std::vector<std::string>{"zanvel_agents_tasks", "zanvel_agents_reply",
                                                     "zanvel_agents_answer"}));
  EXPECT_FALSE(agents[0]["parameters"].contains("required"));
  const auto& answers = agents[2]["parameters"]["properties"]["answers"];
  EXPECT_FALSE(answers.contains("description"));
  EXPECT_FALSE(answers["items"].contains("required"));
  EXPECT_EQ(answers["items"]["properties"]["selected"]["items"], (nlohmann::json{{"type", "STRING"}}));
  EXPECT_EQ(agents[2]["parameters"]["required"], (nlohmann::json{"id", "answers"}));
}

TEST(AgentSessionGroup, OrderShapesAndPlatformWord) {
  const auto tools = agent_session_tools(HostPlatform::Linux);
  EXPECT_EQ(names(tools),
            (std::vector<std::string>{"ask_question", "agent_list_sessions", "agent_read_context",
                                      "agent_send_prompt", "agent_stop", "agent_answer_question"}));
  EXPECT_EQ(tools[1].size(), 2u);
  EXPECT_EQ(tools[5]["parameters"]["required"], (nlohmann::json{"request_id"}));
  const auto& questions = tools[0]["parameters"]["properties"]["questions"];
  EXPECT_EQ(questions["items"]["required"], (nlohmann::json{"question", "options"}));
  EXPECT_EQ(questions["items"]["properties"]["options"].size(), 2u);
  EXPECT_EQ(questions["items"]["properties"]["options"]["items"]["required"],
            (nlohmann::json{"label"}));
  const std::string end = " and waits for the user's answer.";
  EXPECT_TRUE(tools[0]["description"].get<std::string>().ends_with("eyes on computer" + end));
  EXPECT_TRUE(agent_session_tools(HostPlatform::PC)[0]["description"].get<std::string>().ends_with(
      "eyes on PC" + end));
  EXPECT_TRUE(agent_session_tools(HostPlatform::Mac)[0]["description"].get<std::string>().ends_with(
      "eyes on Mac" + end));
}

TEST(GithubGroup, ShapesAndReferenceText) {
  const auto tools = github_tools();
  EXPECT_EQ(names(tools), (std::vector<std::string>{"github_inbox", "github_my_work",
                                                    "github_search", "github_read",
                                                    "github_comment", "github_connect"}));
  EXPECT_FALSE(tools[0]["parameters"].contains("required"));
  EXPECT_EQ(tools[1].size(), 2u);
  EXPECT_EQ(tools[5].size(), 2u);
  const auto& read_ref = tools[3]["parameters"]["properties"]["ref"];
  EXPECT_EQ(read_ref["description"],
            "owner/repo#number or a github.com issue or pull request URL");
  EXPECT_EQ(read_ref, tools[4]["parameters"]["properties"]["ref"]);
  EXPECT_EQ(tools[4]["parameters"]["required"], (nlohmann::json{"ref", "text"}));

  const auto search = web_search_tool();
  EXPECT_EQ(search["name"], "web_search");
  EXPECT_EQ(search["parameters"]["required"], (nlohmann::json{"query"}));
  EXPECT_EQ(search["parameters"]["properties"]["query"]["description"],
            "What to find, as a full question");
}

TEST(CalendarAndMailGroups, RequiredKeysAndBareProperties) {
  const auto calendar = calendar_tools();
  EXPECT_EQ(names(calendar), (std::vector<std::string>{"calendar_find", "calendar_change",
                                                       "calendar_delete", "calendar_connect"}));
  EXPECT_FALSE(calendar[0]["parameters"].contains("required"));
  EXPECT_FALSE(calendar[3]["parameters"].contains("required"));
  EXPECT_EQ(calendar[1]["parameters"]["required"], (nlohmann::json{"id"}));
  EXPECT_EQ(calendar[2]["parameters"]["required"], (nlohmann::json{"id"}));
  EXPECT_EQ(calendar[1]["parameters"]["properties"]["title"], (nlohmann::json{{"type", "STRING"}}));
  EXPECT_EQ(calendar[1]["parameters"]["properties"]["location"],
            (nlohmann::json{{"type", "STRING"}}));
  EXPECT_EQ(calendar[2]["parameters"]["properties"]["id"], (nlohmann::json{{"type", "STRING"}}));
  EXPECT_EQ(calendar[1]["parameters"]["properties"].size(), 11u);

  const auto mail = mail_tools();
  EXPECT_EQ(names(mail), (std::vector<std::string>{"mail_find", "mail_read", "mail_draft"}));
  EXPECT_EQ(mail[2]["parameters"]["required"], (nlohmann::json{"body"}));
  EXPECT_EQ(mail[2]["parameters"]["properties"].size(), 6u);
}

}  // namespace
}  // namespace zanvel::tools::declarations
