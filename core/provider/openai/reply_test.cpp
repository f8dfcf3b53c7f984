#include "core/provider/openai/reply.h"

#include <ostream>

#include <gtest/gtest.h>

#include "testing/case_printer.h"

namespace zanvel::provider::openai_reply {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

struct ReplyCase {
  const char* name;
  const char* reply;
  const char* parts;
};

class OpenAiReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(OpenAiReplyTest, TranslatesReply) {
  const auto result = parse_reply(json::parse(GetParam().reply));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, reply_from_parts(json::parse(GetParam().parts).get<std::vector<json>>()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAiReplyTest,
    ::testing::Values(
        ReplyCase{"NoChoices", R"({"choices":[]})", "[]"},
        ReplyCase{"NotAnObject", "[1]", "[]"},
        ReplyCase{"ErrorStringIgnored", R"({"error":"x","choices":[{"message":{"content":"hi"}}]})",
                  R"([{"text":"hi"}])"},
        ReplyCase{"EmptyReasoningContentHidesReasoning",
                  R"({"choices":[{"message":{"reasoning_content":"","reasoning":"x","content":"a"}}]})",
                  R"([{"text":"a"}])"},
        ReplyCase{"ReasoningFallback", R"({"choices":[{"message":{"reasoning":"x"}}]})",
                  R"([{"text":"x","thought":true}])"},
        ReplyCase{"ContentArrayGivesNoText",
                  R"({"choices":[{"message":{"content":[{"type":"text","text":"a"}]}}]})", "[]"},
        ReplyCase{"ThinkBlockDropped", R"({"choices":[{"message":{"content":"<think>plan</think>Hello"}}]})",
                  R"([{"text":"Hello"}])"},
        ReplyCase{"UnclosedThinkDropsRest", R"({"choices":[{"message":{"content":"A<think>plan"}}]})",
                  R"([{"text":"A"}])"},
        ReplyCase{"HeldBackTailShown", R"({"choices":[{"message":{"content":"a <"}}]})",
                  R"([{"text":"a <"}])"},
        ReplyCase{"CallFallbackIdsAndBadArguments",
                  R"({"choices":[{"message":{"tool_calls":[
                     {"id":"","function":{"name":"a","arguments":"[1]"}},
                     7,
                     {"function":{"name":"c","arguments":"not json"}}]}}]})",
                  R"([{"functionCall":{"id":"","name":"a","args":{}}},
                     {"functionCall":{"id":"call_1_","name":"","args":{}}},
                     {"functionCall":{"id":"call_2_c","name":"c","args":{}}}])"},
        ReplyCase{"StructuredCallsWinOverMarkup",
                  R"({"choices":[{"message":{"content":"ok<tool_call>{\"name\":\"m\"}</tool_call>",
                     "tool_calls":[{"id":"i","function":{"name":"f","arguments":"{\"a\":1}"}}]}}]})",
                  R"([{"text":"ok"},{"functionCall":{"id":"i","name":"f","args":{"a":1}}}])"},
        ReplyCase{"MarkupCallsWithoutToolCalls",
                  R"({"choices":[{"message":{"content":"ok<tool_call>{\"name\":\"m\"}</tool_call>","tool_calls":[]}}]})",
                  R"([{"text":"ok"},{"functionCall":{"id":"call_0","name":"m","args":{}}}])"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* reply;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.reply; }

class OpenAiReplyErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenAiReplyErrorTest, FailsWithMessage) {
  const auto result = parse_reply(json::parse(GetParam().reply));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), GetParam().message);
  EXPECT_FALSE(result.error().status().has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenAiReplyErrorTest,
                         ::testing::Values(ErrorCase{R"({"error":{"message":"bad key"}})", "bad key"},
                                           ErrorCase{R"({"error":{}})", "API request failed"},
                                           ErrorCase{R"({"error":{"message":5}})", "API request failed"},
                                           ErrorCase{R"({"error":{"message":""}})", "API request failed"},
                                           ErrorCase{R"({"error":{"message":" \n"}})", "API request failed"}));

}  // namespace
}  // namespace zanvel::provider::openai_reply
