#include "core/provider/openai/tool_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/case_printer.h"

namespace zanvel::provider::openai_content {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

struct SplitCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> shown;
  std::string held_back;
};

class SplitContentTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitContentTest, ShowsOnlyVisibleText) {
  const auto& test = GetParam();
  ContentSplitter splitter;
  std::vector<std::string> shown;
  for (const auto& piece : test.pieces) shown.push_back(split_content(splitter, piece));
  EXPECT_EQ(shown, test.shown);
  EXPECT_EQ(held_back_text(splitter), test.held_back);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitContentTest,
    ::testing::Values(
        SplitCase{"ThinkInOnePiece", {"Hi <think>plan</think>there"}, {"Hi there"}, ""},
        SplitCase{"ThinkAcrossPieces",
                  {"Hello <thi", "nk>plan</th", "ink> world"},
                  {"Hello ", "", " world"},
                  ""},
        SplitCase{"LoneAngleHeldBack", {"a <", "b> c"}, {"a ", "<b> c"}, ""},
        SplitCase{"UnclosedThinkHidesRest", {"x<think>never", " closed <"}, {"x", ""}, ""},
        SplitCase{"ToolCallHidesEverythingAfter",
                  {"Sure.<tool_call>{\"name\":\"f\"}</tool_call>", " later"},
                  {"Sure.", ""},
                  ""},
        SplitCase{"ToolCallsWordCaptures", {"a<tool_calls> b"}, {"a"}, ""},
        SplitCase{"MultiByteText", {"Grüße <think>x</think>!"}, {"Grüße !"}, ""},
        SplitCase{"TailHeldUntilEnd", {"end <tool_ca"}, {"end "}, "<tool_ca"},
        SplitCase{"ToolOpenerSplitOverPieces", {"ok <tool", "_call>{}"}, {"ok ", ""}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitContent, CapturesMarkupFromTheOpener) {
  ContentSplitter splitter;
  split_content(splitter, "Sure.<tool");
  split_content(splitter, "_call>{\"name\":\"f\"}");
  split_content(splitter, "</tool_call> tail");
  EXPECT_EQ(splitter.mode, SplitterMode::Capturing);
  EXPECT_EQ(splitter.captured, "<tool_call>{\"name\":\"f\"}</tool_call> tail");
}

TEST(SplitContent, ThinkingDropsHeldTextAtTheEnd) {
  ContentSplitter splitter;
  split_content(splitter, "<think>abc</thi");
  EXPECT_EQ(splitter.mode, SplitterMode::Thinking);
  EXPECT_EQ(splitter.pending, "</thi");
  EXPECT_EQ(held_back_text(splitter), "");
}

struct MarkupCase {
  const char* name;
  std::string text;
  json calls;
};

class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, ParsesCalls) {
  const auto& test = GetParam();
  EXPECT_EQ(json(parse_markup_calls(test.text)), test.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTest,
    ::testing::Values(
        MarkupCase{"JsonForm",
                   "<tool_call>{\"name\":\"get_time\",\"arguments\":{\"zone\":\"UTC\"}}</tool_call>",
                   json::parse(R"([{"functionCall":{"id":"call_0","name":"get_time","args":{"zone":"UTC"}}}])")},
        MarkupCase{"TagForm",
                   "<tool_call><function=get_weather><parameter=city>\nOslo\n</parameter>"
                   "<parameter=days>3</parameter></function></tool_call>",
                   json::parse(R"([{"functionCall":{"id":"call_0","name":"get_weather","args":{"city":"Oslo","days":3}}}])")},
        MarkupCase{"UnrecognisedBlockStillCounts",
                   "<tool_call>nothing here</tool_call><tool_call>{\"name\":\"f\"}</tool_call>",
                   json::parse(R"([{"functionCall":{"id":"call_1","name":"f","args":{}}}])")},
        MarkupCase{"ArgumentsAsTextIgnored",
                   "<tool_call>{\"name\":\"f\",\"arguments\":\"{\\\"a\\\":1}\"}</tool_call>",
                   json::parse(R"([{"functionCall":{"id":"call_0","name":"f","args":{}}}])")},
        MarkupCase{"UnclosedBlockRunsToEnd",
                   "<tool_call>\n{\"name\":\"f\",\"arguments\":{\"x\":true}}\n",
                   json::parse(R"([{"functionCall":{"id":"call_0","name":"f","args":{"x":true}}}])")},
        MarkupCase{"LaterParameterWins",
                   "<tool_call><function=f><parameter=a>1</parameter><parameter=a>two</parameter></tool_call>",
                   json::parse(R"([{"functionCall":{"id":"call_0","name":"f","args":{"a":"two"}}}])")},
        MarkupCase{"ToolCallsWordHasNoBlock", "<tool_calls>{\"name\":\"f\"}", json::array()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveLinkCitations, DropsWrappedLinksAndTheSpaceBefore) {
  EXPECT_EQ(remove_link_citations("Rain today ([Met](https://met.no/a)). Dry tomorrow."),
            "Rain today. Dry tomorrow.");
  EXPECT_EQ(remove_link_citations(" ([a](b))"), "");
  EXPECT_EQ(remove_link_citations("See [a](b) here"), "See [a](b) here");
}

}  // namespace
}  // namespace zanvel::provider::openai_content
