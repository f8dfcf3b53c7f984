#include "core/tools/tool_label.h"

#include <gtest/gtest.h>

namespace zanvel::tools {
namespace {

using Json = nlohmann::json;

TEST(ToolLabel, FixedArgumentAndUnknownLabels) {
  const std::string fifty(50, 'k');
  struct Case {
    std::string name;
    Json args;
    std::string expected;
  } cases[] = {
      {"run_shell", Json::object(), "Running a command"},
      {"click", "not an object", "Clicking"},
      {"nudge_history", {}, "Checking reminders"},
      {"list_reminders", {}, "Checking reminders"},
      {"zanvel_agents_answer", {}, "Answering your agent"},
      {"agent_answer_question", {}, "Answering your agent"},
      {"open_app", Json::object(), "Opening "},
      {"open_app", {{"name", 7}}, "Opening "},
      {"open_url", {{"url", "https://x.org"}}, "Opening https://x.org"},
      {"press_keys", {{"keys", fifty}}, "Pressing " + std::string(40, 'k')},
      {"list_files", {{"path", "~/Documents"}}, "Looking through ~/Documents"},
      {"search_files", {{"query", "budget"}}, "Searching for budget"},
      {"github_read", {{"ref", "o/r#1"}}, "Reading o/r#1"},
      {"read_file", {{"path", "/home/me/notes/todo.md"}}, "Reading todo.md"},
      {"read_file", {{"path", "/home/me/a-rather-long-folder-name/" + std::string(20, 'f')}},
       "Reading " + std::string(5, 'f')},
      {"read_file", {{"path", "/home/me/folder/"}}, "Reading /home/me/folder/"},
      {"Run_Shell", {}, "Run_Shell"},
      {"my_extension_tool", {}, "my_extension_tool"},
      {"search_files", {{"query", "äöü" + std::string(45, 'x')}}, "Searching for äöü" + std::string(37, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool_label(c.name, c.args), c.expected) << c.name << " " << c.args.dump();
  }
}

TEST(ToolLogLine, RedactsAndCutsTheArguments) {
  EXPECT_EQ(tool_log_line("chat tool", "recall", {{"query", "tea"}}), R"(chat tool: recall {"query":"tea"})");
  EXPECT_EQ(tool_log_line("chat tool", "run_shell", {{"command", "pay 4111 1111 1111 1111"}}),
            R"(chat tool: run_shell {"command":"pay [redacted]"})");
  const std::string line = tool_log_line("chat tool", "search_files", {{"query", std::string(500, 'w')}});
  EXPECT_EQ(line, "chat tool: search_files {\"query\":\"" + std::string(kLoggedArgumentChars - 10, 'w') + "…");
}

TEST(ToolLogLine, TypedTextShowsOnlyItsLength) {
  struct Case {
    std::string name;
    Json args;
    std::string expected;
  } cases[] = {
      {"type_text", {{"text", "my pin is 2468"}}, R"x(agent tool: type_text {"text":"(14 characters)"})x"},
      {"write_text", {{"text", "äöü"}, {"mode", "replace"}},
       R"x(agent tool: write_text {"mode":"replace","text":"(3 characters)"})x"},
      {"type_text", {{"text", 5}}, R"(agent tool: type_text {"text":5})"},
      {"press_keys", {{"text", "shown"}}, R"(agent tool: press_keys {"text":"shown"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_log_line("agent tool", c.name, c.args), c.expected) << c.name;
}

TEST(ResultStatus, NormalisesEveryShapeOfResult) {
  struct Case {
    Json result;
    Json expected;
  } cases[] = {
      {{{"error", "Nope"}}, {{"message", "Nope"}, {"status", "error"}}},
      {{{"error", nullptr}, {"note", "FYI"}, {"rows", 3}}, {{"message", "FYI"}, {"rows", 3}, {"status", "ok"}}},
      {{{"ok", true}, {"stored", 2}}, {{"status", "ok"}, {"stored", 2}}},
      {{{"status", "done"}, {"message", "kept"}}, {{"message", "kept"}, {"status", "ok"}}},
      {{{"error", {{"code", 4}}}, {"message", "replaced"}}, {{"message", {{"code", 4}}}, {"status", "error"}}},
      {"bare text", {{"status", "ok"}}},
      {42, {{"status", "ok"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_status(c.result), c.expected) << c.result.dump();
  }
}

TEST(ResultStatus, CutsAnswersPastTwentyThousandBytes) {
  // {"status":"ok","x":"…"} is 22 bytes around the value.
  const auto sized = [](std::size_t bytes) { return Json{{"x", std::string(bytes - 22, 'a')}}; };
  EXPECT_EQ(result_status(sized(20000)).dump().size(), 20000u);

  const Json cut = result_status(sized(20001));
  EXPECT_EQ(cut["status"], "ok");
  EXPECT_EQ(cut["result_start"].get<std::string>().size(), 20000u);
  EXPECT_EQ(cut["message"],
            "Cut to the first 20000 of 20001 characters. Ask the tool for something narrower if you need more.");

  const Json failed = result_status(Json{{"error", std::string(30000, 'e')}});
  EXPECT_EQ(failed["status"], "ok");

  // Many two-byte letters: more than 20000 bytes but fewer characters, so the whole text is kept.
  std::string letters;
  for (int i = 0; i < 10100; ++i) letters += "é";
  const Json wide = result_status(Json{{"x", letters}});
  ASSERT_TRUE(wide.contains("result_start"));
  const std::string whole = Json{{"status", "ok"}, {"x", letters}}.dump();
  EXPECT_EQ(wide["result_start"], whole);
  EXPECT_EQ(wide["message"], "Cut to the first 20000 of 10122 characters. Ask the tool for something narrower if "
                             "you need more.");
}

}  // namespace
}  // namespace zanvel::tools
