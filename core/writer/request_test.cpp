#include "core/writer/request.h"

#include <gtest/gtest.h>

#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"
#include "core/writer/field_records_for_tests.h"
#include "core/writer/prompt.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;

FieldRecord field(std::string text, std::size_t start, std::size_t length = 0) {
  return testing::text_field(std::move(text), start, length);
}

FieldRecord unreadable() { return testing::unreadable_field(); }

TEST(WriterMeasure, ScopeAndTargetSpan) {
  struct Case {
    std::string name;
    FieldRecord field;
    std::optional<std::string> input;
    WriterScope scope;
    std::size_t start, length;
  } cases[] = {
      {"unfinished draft", field("I'll call", 9), std::nullopt, WriterScope::Draft, 0, 9},
      {"blank field", field("  \u200B", 1), std::nullopt, WriterScope::Reply, 0, 3},
      {"unreadable", unreadable(), std::nullopt, WriterScope::Reply, 0, 0},
      {"unreadable with input", unreadable(), "say hi", WriterScope::Edit, 0, 0},
      {"selection beats input", field("Hi team, lunch", 3, 4), "shorter", WriterScope::Selection, 3, 4},
      {"present empty input is edit", field("draft", 5), "", WriterScope::Edit, 0, 5},
      {"ask line keeps its indent", field("first\n  /f what time?\nlast", 12), std::nullopt, WriterScope::Ask, 6, 15},
      {"bare /f at the end", field("note\r/f", 7), std::nullopt, WriterScope::Ask, 5, 2},
      {"/f followed by a letter", field("/foo bar", 3), std::nullopt, WriterScope::Draft, 0, 8},
      {"caret past the end", field("ok", 9), std::nullopt, WriterScope::Draft, 0, 2},
      {"emoji counts once", field("\U0001F600 /f why", 3), std::nullopt, WriterScope::Draft, 0, 8},
      {"emoji before an ask line", field("\U0001F600\n/f why", 3), std::nullopt, WriterScope::Ask, 2, 6},
  };
  for (const auto& c : cases) {
    const WriterJob job = execute::measure_field(c.field, c.input, true, {{"q", "a"}});
    EXPECT_EQ(job.scope, c.scope) << c.name;
    EXPECT_EQ(job.target_start, c.start) << c.name;
    EXPECT_EQ(job.target_length, c.length) << c.name;
    EXPECT_EQ(job.input, c.input) << c.name;
    EXPECT_TRUE(job.dictated) << c.name;
    EXPECT_EQ(job.clarifications.size(), 1u) << c.name;
  }
}

json build_for(const FieldRecord& f, std::optional<std::string> input = std::nullopt,
               std::vector<Clarification> clarifications = {}) {
  const WriterJob job = execute::measure_field(f, std::move(input), false, std::move(clarifications));
  return request::build(job, {"window", "memory", "style"}).object;
}

TEST(WriterRequest, FieldAndSelectionAroundTheCaret) {
  const std::string caret(request::kCaretMarker);
  const std::string token = "AKIAABCDEFGHIJKLMNOP";
  struct Case {
    std::string name;
    FieldRecord field;
    std::string field_value;
    std::string selection;
    bool field_empty;
  } cases[] = {
      {"caret at the end", field("I'll call", 9), "I'll call" + caret, "", false},
      {"highlight", field("Hi team, lunch", 3, 4), "Hi " + caret + "team, lunch", "team", false},
      {"blank field", field(" \u200B", 0), "", "", true},
      {"unreadable", unreadable(), caret, "", false},
      {"secret across the caret", field("key " + token + " end", 8), "key [redacted] end", "[redacted]", false},
      {"secret away from the caret", field(token + " end", 21), "[redacted] " + caret + "end", "", false},
      {"emoji before the caret", field("\U0001F600ab", 2), "\U0001F600a" + caret + "b", "", false},
  };
  for (const auto& c : cases) {
    const json object = build_for(c.field);
    EXPECT_EQ(object["field"], c.field_value) << c.name;
    EXPECT_EQ(object["selection"], c.selection) << c.name;
    EXPECT_EQ(object["field_empty"], c.field_empty) << c.name;
    EXPECT_EQ(object["field_unreadable"], !c.field.readable) << c.name;
  }
}

TEST(WriterRequest, DraftEndsUnfinished) {
  struct Case {
    std::string text;
    std::size_t caret;
    bool unfinished;
  } cases[] = {
      {"I'll call", 9, true},   {"I'll call.", 10, false}, {"I'll call,", 10, true},
      {"I'll call  ", 11, true}, {"I'll call x", 9, false}, {"   ", 3, false},
      {"number 7", 8, true},    {"caf\u00E9", 4, true},    {"", 0, false},
  };
  for (const auto& c : cases) {
    const WriterJob job = execute::measure_field(field(c.text, c.caret), std::nullopt, false, {});
    const auto built = request::build(job, {});
    EXPECT_EQ(built.draft_ends_unfinished, c.unfinished) << c.text;
    EXPECT_EQ(built.object["draft_ends_unfinished"], c.unfinished) << c.text;
  }
  const WriterJob edit = execute::measure_field(field("I'll call", 9), "finish", false, {});
  EXPECT_FALSE(request::build(edit, {}).draft_ends_unfinished);
}

TEST(WriterRequest, WrittenCompactInKeyOrderWithClarifications) {
  const std::vector<Clarification> one{{"Formal?", "casual"}};
  FieldRecord f = field("h\u00E9", 2);
  const WriterJob job = execute::measure_field(f, "say \"hi\"", true, one);
  const auto built = request::build(job, {"win", "mem", "sty"});
  EXPECT_TRUE(built.can_clarify);
  EXPECT_EQ(built.object.dump(),
            "{\"app\":\"pid:9\",\"can_clarify\":true,\"clarifications\":[{\"answer\":\"casual\",\"question\":\"Formal?\"}],"
            "\"dictated\":true,\"draft_ends_unfinished\":false,\"field\":\"h\u00E9\u27E6caret\u27E7\",\"field_empty\":false,"
            "\"field_unreadable\":false,\"input\":\"say \\\"hi\\\"\",\"memory\":\"mem\",\"scope\":\"edit\",\"selection\":\"\","
            "\"style\":\"sty\",\"window\":\"win\"}");
  EXPECT_FALSE(request::build(execute::measure_field(f, std::nullopt, false, {{"a", "b"}, {"c", "d"}}), {}).can_clarify);
  EXPECT_EQ(build_for(f, std::nullopt)["input"], "");
}

TEST(WriterRequest, RecallQueryTakesTheWindowsLast600Characters) {
  const WriterJob job = execute::measure_field(field("draft", 5), "fix", false, {});
  const std::string window = std::string(700, 'w') + "end";
  const std::string query = request::recall_query(job, window);
  EXPECT_EQ(query, "fix\ndraft\n" + window.substr(103));
}

TEST(WriterRules, SettingsReplaceEitherRuleSet) {
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);
  const std::string defaults = prompt::rules(**settings);
  EXPECT_NE(defaults.find("Edit bar rules:\n" + std::string(prompt::kDefaultEditRules) + "\nTap rules:\n" +
                          std::string(prompt::kDefaultTapRules) +
                          "\nClarifying rule (applies to ANY scope, including scope edit and scope reply):\n"),
            std::string::npos);
  EXPECT_TRUE(defaults.ends_with("a reply is the user's next message to that agent."));
  EXPECT_TRUE(defaults.starts_with("You write inline"));

  ASSERT_TRUE((*settings)->set("writerEditRules", json("")));
  ASSERT_TRUE((*settings)->set("writerTapRules", json("- tap rule")));
  const std::string custom = prompt::rules(**settings);
  EXPECT_NE(custom.find("Edit bar rules:\n\nTap rules:\n- tap rule\nClarifying rule"), std::string::npos);
  ASSERT_TRUE((*settings)->set("writerTapRules", json(3)));
  EXPECT_NE(prompt::rules(**settings).find(std::string(prompt::kDefaultTapRules)), std::string::npos);
}

}  // namespace
}  // namespace zanvel::writer
