#include "core/tools/catalogue.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::tools::declarations {
namespace {

using Names = std::vector<std::string>;

const Names kDesktop = {"list_open",     "open_app",  "list_tabs",    "switch_tab",
                        "open_url",      "draw",      "replay_lesson", "recall",
                        "remember",      "read_snapshots", "list_files", "read_file",
                        "search_files",  "read_field", "write_text",  "pause_capture"};
const Names kScreenAndInput = {"look_at_screen", "show_screen", "type_text", "press_keys",
                               "move_mouse",     "click",       "drag",      "scroll",
                               "zanvel_guide"};
const Names kCoding = {"list_projects", "hand_off_task", "list_agent_threads",
                       "open_agent_thread"};
const Names kAgentsChat = {"zanvel_agents_tasks", "zanvel_agents_reply", "zanvel_agents_answer"};
const Names kMiddle = {"report_issue",    "set_reminder",    "list_reminders",  "cancel_reminder",
                       "nudge_history",   "set_briefs",      "calendar_event",  "calendar_day",
                       "calendar_find",   "calendar_change", "calendar_delete", "calendar_connect",
                       "mail_find",       "mail_read",       "mail_draft",      "github_inbox",
                       "github_my_work",  "github_search",   "github_read",     "github_comment",
                       "github_connect"};
const Names kAgentSessions = {"agent_list_sessions", "agent_read_context", "agent_send_prompt",
                              "agent_stop", "agent_answer_question"};

void add(Names& to, const Names& more) { to.insert(to.end(), more.begin(), more.end()); }

Names names_of(const std::vector<ToolDeclaration>& list) {
  Names names;
  for (const auto& entry : list) names.push_back(entry.value("name", std::string("<none>")));
  return names;
}

struct OrderCase {
  bool voice;
  bool agent_sessions;
  bool coding_agents;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << "voice " << c.voice << ", agent sessions " << c.agent_sessions << ", coding agents " << c.coding_agents;
}

class CatalogueOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CatalogueOrder, ListsTheGroupsInTheFixedOrder) {
  const OrderCase c = GetParam();
  const nlohmann::json extension = {{"name", "ext_tool"}, {"description", "An extension"}};
  const std::vector<nlohmann::json> extensions = {extension};
  DeclarationOptions options{.extension_declarations = extensions,
                             .platform = HostPlatform::Linux,
                             .voice = c.voice,
                             .agent_sessions = c.agent_sessions,
                             .coding_agents = c.coding_agents};

  Names expected = kDesktop;
  add(expected, kScreenAndInput);
  if (c.coding_agents) {
    add(expected, kCoding);
    if (c.voice) add(expected, kAgentsChat);
  }
  add(expected, kMiddle);
  if (c.agent_sessions) {
    if (c.voice) expected.push_back("ask_question");
    add(expected, kAgentSessions);
  }
  expected.push_back("ext_tool");
  if (c.voice) {
    add(expected, {"end_conversation", "ignore_audio"});
  } else {
    expected.push_back("run_shell");
  }

  EXPECT_EQ(names_of(build_tool_declarations(options)), expected);
}

INSTANTIATE_TEST_SUITE_P(AllCombinations, CatalogueOrder,
                         testing::Values(OrderCase{false, false, false}, OrderCase{false, false, true},
                                         OrderCase{false, true, false}, OrderCase{false, true, true},
                                         OrderCase{true, false, false}, OrderCase{true, false, true},
                                         OrderCase{true, true, false}, OrderCase{true, true, true}));

TEST(Catalogue, WithoutADisplayOnlyToolsThatNeedNoDesktopPortAreOffered) {
  for (bool voice : {false, true}) {
    const Names all = names_of(build_tool_declarations({.voice = voice}));
    const Names headless = names_of(build_tool_declarations({.voice = voice, .desktop = DesktopReach::NoDisplay}));
    Names expected;
    const std::set<std::string> display_tools = {
        "list_open",   "open_app",  "list_tabs",  "switch_tab",     "open_url",    "draw",
        "replay_lesson", "read_field", "write_text", "look_at_screen", "show_screen", "type_text",
        "press_keys",  "move_mouse", "click",     "drag",           "scroll"};
    for (const auto& name : all) {
      if (!display_tools.contains(name)) expected.push_back(name);
    }
    EXPECT_EQ(headless, expected) << "voice " << voice;
    EXPECT_EQ(all.size() - headless.size(), display_tools.size()) << "voice " << voice;
  }
}

TEST(Catalogue, ChatListCarriesNoBehaviorAnywhere) {
  const auto list = build_tool_declarations(
      {.platform = HostPlatform::Linux, .voice = false, .agent_sessions = true, .coding_agents = true});
  for (const auto& entry : list) EXPECT_FALSE(entry.contains("behavior")) << entry.dump();
  EXPECT_EQ(list.back()["name"], "run_shell");
}

TEST(Catalogue, VoiceBehaviorPassMarksNonBlockingNamesExactly) {
  const std::vector<nlohmann::json> extensions = {
      {{"name", "ext_fast"}, {"behavior", "BLOCKING"}},
      {{"name", "ext_slow"}},
      {{"description", "no name"}},
      {{"name", 7}},
      "not an object",
  };
  const std::vector<std::string> non_blocking = {"ext_fast", "RECALL", ""};
  const auto list = build_tool_declarations({.extension_declarations = extensions,
                                             .non_blocking_names = non_blocking,
                                             .platform = HostPlatform::Linux,
                                             .voice = true,
                                             .agent_sessions = true,
                                             .coding_agents = true});
  std::set<std::string> fast;
  for (const auto& entry : list) {
    if (!entry.is_object()) {
      EXPECT_EQ(entry, "not an object");
      continue;
    }
    ASSERT_TRUE(entry.contains("behavior")) << entry.dump();
    if (entry["behavior"] != "NON_BLOCKING") continue;
    const bool named = entry.contains("name") && entry["name"].is_string();
    fast.insert(named ? entry["name"].get<std::string>() : entry.dump());
  }
  // "" in the names matches the two extension entries without a string name.
  EXPECT_EQ(fast, (std::set<std::string>{"draw", "ext_fast",
                                         R"({"behavior":"NON_BLOCKING","description":"no name"})",
                                         R"({"behavior":"NON_BLOCKING","name":7})"}));
  EXPECT_EQ(list[list.size() - 2]["name"], "end_conversation");
  EXPECT_EQ(list.back()["name"], "ignore_audio");
}

TEST(Catalogue, ExtensionEntriesArePassedThroughUnchangedInTheChatList) {
  const std::vector<nlohmann::json> extensions = {"plain text", {{"name", "x"}, {"extra", 1}}};
  const auto list = build_tool_declarations({.extension_declarations = extensions});
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[list.size() - 3], "plain text");
  EXPECT_EQ(list[list.size() - 2], extensions[1]);
}

struct PlatformCase {
  HostPlatform platform;
  std::string press_keys;
  std::string run_shell;
  std::string report_issue_os;
  std::string time_zone;
};

void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.report_issue_os; }

class CataloguePlatformWords : public testing::TestWithParam<PlatformCase> {};

const nlohmann::json& find(const std::vector<ToolDeclaration>& list, std::string_view name) {
  for (const auto& entry : list) {
    if (entry.is_object() && entry.value("name", std::string()) == name) return entry;
  }
  static const nlohmann::json missing;
  ADD_FAILURE() << "missing " << name;
  return missing;
}

TEST_P(CataloguePlatformWords, FillsThePlaceholders) {
  const PlatformCase c = GetParam();
  const auto list = build_tool_declarations({.platform = c.platform});
  EXPECT_EQ(find(list, "press_keys")["description"],
            "Press one key or shortcut, for example " + c.press_keys +
                ", return, escape, down. The result names the app that received it and, in "
                "front, the app and element that have focus afterwards.");
  EXPECT_EQ(find(list, "run_shell")["description"],
            "Run a " + c.run_shell + " and return its output. Use for files, system info and "
                                     "scripting.");
  EXPECT_NE(find(list, "report_issue")["description"].get<std::string>().find(
                "Zanvel version, " + c.report_issue_os + " version, and recent log lines"),
            std::string::npos);
  EXPECT_EQ(find(list, "calendar_event")["parameters"]["properties"]["time_zone"]["description"],
            "IANA zone the start time is in, for example Europe/London; default the " +
                c.time_zone + "'s");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CataloguePlatformWords,
    testing::Values(
        PlatformCase{HostPlatform::Mac, "cmd+n, cmd+shift+p", "zsh command on the Mac", "macOS",
                     "Mac"},
        PlatformCase{HostPlatform::PC, "ctrl+n, ctrl+shift+p", "PowerShell command on the PC",
                     "Windows", "PC"},
        PlatformCase{HostPlatform::Linux, "ctrl+n, ctrl+shift+p",
                     "bash command on the computer", "Linux", "computer"}));

TEST(Catalogue, DeclarationShapesFollowTheirBuilders) {
  const auto list = build_tool_declarations({.voice = false, .coding_agents = true});
  EXPECT_EQ(find(list, "list_reminders")["parameters"],
            (nlohmann::json{{"type", "OBJECT"},
                            {"properties", nlohmann::json::object()},
                            {"required", nlohmann::json::array()}}));
  EXPECT_EQ(find(list, "set_reminder")["parameters"]["properties"]["in_minutes"],
            (nlohmann::json{{"type", "INTEGER"}}));
  EXPECT_EQ(find(list, "set_reminder")["parameters"]["required"], (nlohmann::json{"text"}));
  EXPECT_FALSE(find(list, "look_at_screen").contains("parameters"));
  EXPECT_EQ(find(list, "list_projects")["parameters"],
            (nlohmann::json{{"type", "OBJECT"}, {"properties", nlohmann::json::object()}}));
  EXPECT_FALSE(find(list, "zanvel_guide")["parameters"].contains("required"));
  EXPECT_EQ(find(list, "list_agent_threads")["parameters"]["properties"]["kind"]["enum"],
            (nlohmann::json{"complex", "casual"}));
  EXPECT_EQ(find(list, "drag")["parameters"]["required"],
            (nlohmann::json{"from_x", "from_y", "to_x", "to_y"}));
  EXPECT_EQ(find(list, "click")["parameters"]["properties"]["x"],
            (nlohmann::json{{"type", "NUMBER"}, {"description", "0-1000, left to right"}}));

  const auto voice = build_tool_declarations({.voice = true});
  EXPECT_FALSE(find(voice, "end_conversation").contains("parameters"));
  EXPECT_FALSE(find(voice, "ignore_audio").contains("parameters"));
}

TEST(Catalogue, EveryDeclarationIsWellFormed) {
  const std::set<std::string> type_words = {"OBJECT", "STRING", "NUMBER",
                                            "INTEGER", "BOOLEAN", "ARRAY"};
  const auto list = build_tool_declarations(
      {.platform = HostPlatform::Linux, .voice = true, .agent_sessions = true, .coding_agents = true});
  std::set<std::string> seen;
  for (const auto& entry : list) {
    const std::string name = entry["name"];
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    EXPECT_FALSE(entry["description"].get<std::string>().empty()) << name;
    if (!entry.contains("parameters")) continue;
    const auto& parameters = entry["parameters"];
    EXPECT_EQ(parameters["type"], "OBJECT") << name;
    for (const auto& [property, schema] : parameters["properties"].items()) {
      EXPECT_TRUE(type_words.contains(schema["type"].get<std::string>())) << name << "." << property;
    }
    for (const auto& required : parameters.value("required", nlohmann::json::array())) {
      EXPECT_TRUE(parameters["properties"].contains(required)) << name << " requires " << required;
    }
  }
}

}  // namespace
}  // namespace zanvel::tools::declarations
