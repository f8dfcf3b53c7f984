#include "core/screen/lessons/program_text.h"

#include <gtest/gtest.h>

namespace zanvel::screen::lessons {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(ProgramText, FenceStripKeepsTheLinesBetweenTheFences) {
  const std::vector<Case> cases = {
      {"```js\nring(1, 2, 3);\nlessonTitle(\"Demo\");\n```", "ring(1, 2, 3);\nlessonTitle(\"Demo\");"},
      {"  ring(1, 2, 3);\n\n", "ring(1, 2, 3);"},
      {"```", ""},
      {"```js\n```", ""},
      {"a;\r\n```inner\nb;", "a;\r\n```inner\nb;"},
      {"```\na;\n```\nb;\n```", "a;\n```\nb;"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_code_fence(c.input), c.expected) << c.input;
}

TEST(ProgramText, CompleteStatementsEndAtTheLastSemicolonAndLineBreak) {
  const std::vector<Case> cases = {
      {"ring(1, 2, 3);", ""},
      {"ring(1, 2, 3);\npoint(4", "ring(1, 2, 3);\n"},
      {"a;\nb;\nc", "a;\nb;\n"},
      {"```js", ""},
      {"```js\na;\nb", "a;\n"},
      {"label(\"x;\"); \n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(complete_statements(c.input), c.expected) << c.input;
}

TEST(ProgramText, TitleComesFromTheFirstQuotedLessonTitleElseTheQuestion) {
  const std::string question = "Where is the export button in this long dialog window, please?";
  const std::vector<Case> cases = {
      {"ring(1,1,1);\nlessonTitle(\"  Export button \");", "Export button"},
      {"lessonTitle('Single quotes');lessonTitle(\"Second\");", "Single quotes"},
      {"lessonTitle(title);", question.substr(0, 48)},
      {"lessonTitle(\"unclosed);", question.substr(0, 48)},
      {"lessonTitle(\"   \");", question.substr(0, 48)},
      {"ring(1,1,1);", question.substr(0, 48)},
  };
  for (const Case& c : cases) EXPECT_EQ(lesson_title(c.input, question), c.expected) << c.input;
  EXPECT_EQ(lesson_title("", std::string(50, 'e') + "\xc3\xa9"), std::string(48, 'e'));
  EXPECT_EQ(lesson_title("", "\xc3\xa9\xc3\xa9"), "\xc3\xa9\xc3\xa9") << "characters, not bytes";
}

}  // namespace
}  // namespace zanvel::screen::lessons
