#include "core/agent_bridge/questions.h"

#include <gtest/gtest.h>

namespace zanvel::agent_bridge {
namespace {

TEST(ParseQuestions, DefaultsTrimsAndSkips) {
  const Json input = Json::parse(R"([
    {"question": "  Which one?  "},
    {"header": "no question"},
    {"id": " keep ", "header": "Pick", "question": "Third?", "multiSelect": true,
     "options": [{"label": " A ", "description": " fast "}, {"label": "   "}, {"label": "B"}, "x"]},
    {"id": 5, "question": "Fourth?", "multi_select": "yes", "multiSelect": true},
    "not an object",
    {"question": "Sixth?", "multi_select": true, "options": "none"}
  ])");
  const std::vector<PromptQuestion> expected = {
      {"q1", "Question 1", "Which one?", {}, false},
      {" keep ", "Pick", "Third?", {{"A", "fast"}, {"B", ""}}, true},
      {"q4", "Question 4", "Fourth?", {}, false},
      {"q6", "Question 6", "Sixth?", {}, true},
  };
  EXPECT_EQ(parse_questions(input), expected);
}

TEST(ParseQuestions, NoLimitAndNonArrays) {
  Json five = Json::array();
  for (int i = 0; i < 5; ++i) {
    five.push_back({{"question", "Q" + std::to_string(i)}});
  }
  EXPECT_EQ(parse_questions(five).size(), 5u);
  EXPECT_TRUE(parse_questions(Json::object()).empty());
  EXPECT_TRUE(parse_questions(Json::array()).empty());
}

TEST(QuestionJson, UsesMultiSelectMember) {
  const Json shown = question_json({"q1", "H", "Q?", {{"A", "d"}}, true});
  EXPECT_EQ(shown.dump(),
            R"({"header":"H","id":"q1","multiSelect":true,"options":[{"description":"d","label":"A"}],"question":"Q?"})");
}

}  // namespace
}  // namespace zanvel::agent_bridge
