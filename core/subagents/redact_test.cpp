#include "core/subagents/redact.h"

#include <gtest/gtest.h>

#include "core/subagents/condense_output.h"

namespace zanvel::subagents {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

class ScrubTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScrubTable, RemovesScaffolding) {
  EXPECT_EQ(redact::scrub(GetParam().input), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ScrubTable,
    ::testing::Values(
        TextCase{"only a reminder", "<system-reminder>be brief</system-reminder>", ""},
        TextCase{"upper-case tags", "a <SYSTEM-REMINDER>x\ny</SYSTEM-REMINDER> b", "a  b"},
        TextCase{"memory with attributes", "<recalled-memory id=\"7\">old</recalled-memory>kept", "kept"},
        TextCase{"two blocks, text between", "<environment_context>1</environment_context>mid<environment_context>2</environment_context>", "mid"},
        TextCase{"unclosed tag stays", "<ultrawork-mode>open", "<ultrawork-mode>open"},
        TextCase{"restored marker to the end", "keep\n[Restored context after compaction]\nlater\nmore", "keep"},
        TextCase{"five line feeds become two", "a\n\n\n\n\nb", "a\n\nb"},
        TextCase{"CR LF runs stay", "a\r\n\r\n\r\nb", "a\r\n\r\n\r\nb"},
        TextCase{"trimmed", "  \n hello \n\n", "hello"},
        TextCase{"tokens pass", "token ghp_abcdef0123456789", "token ghp_abcdef0123456789"}));

TEST(CondenseOutput, KeepsTheForYouSectionUpToNow) {
  EXPECT_EQ(finish::condense_output("Intro\nFor you:  one\ntwo\nthree\nNow: more\nfour", "T"),
            "one\ntwo\nthree");
}

TEST(CondenseOutput, LineFilterWithoutForYou) {
  EXPECT_EQ(finish::condense_output("a\nNow: x\n```\nNext: y\nAsk: z\n\nb\nc\nd\ne", "T"), "a\nb\nc\nd");
}

TEST(CondenseOutput, LongTextIsCutWithEllipsis) {
  std::string summary = finish::condense_output(std::string(400, 'x'), "T");
  EXPECT_EQ(summary, std::string(357, 'x') + "\u2026");
}

TEST(CondenseOutput, EmptyOutputNamesTheTitle) {
  EXPECT_EQ(finish::condense_output("<system-reminder>r</system-reminder>", "Fix tests"), "Finished: Fix tests");
  EXPECT_EQ(finish::condense_output("", ""), "Finished its current turn.");
}

TEST(CondenseOutput, ForYouWithNothingBeforeNowIsEmpty) {
  EXPECT_EQ(finish::condense_output("For you:\nNow: later", "T"), "Finished: T");
}

}  // namespace
}  // namespace zanvel::subagents
