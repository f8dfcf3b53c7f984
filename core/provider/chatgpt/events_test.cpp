#include "core/provider/chatgpt/events.h"

#include <gtest/gtest.h>

#include "testing/case_printer.h"

namespace zanvel::provider::vek_chatgpt_events {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

struct ChunkCase {
  const char* name;
  const char* line;
  const char* chunk;  // "null": nothing
};

class ParseEventChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ParseEventChunkTest, Translates) {
  bool completed = false;
  const auto result = parse_event(completed, GetParam().line);
  ASSERT_FALSE(std::holds_alternative<ProviderError>(result));
  const json expected = json::parse(GetParam().chunk);
  if (expected.is_null()) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
  } else {
    ASSERT_TRUE(std::holds_alternative<json>(result));
    EXPECT_EQ(std::get<json>(result), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseEventChunkTest,
    ::testing::Values(
        ChunkCase{"Done", "data: [DONE]", "null"},
        ChunkCase{"EventName", "event: response.output_text.delta", "null"},
        ChunkCase{"Empty", "", "null"},
        ChunkCase{"UpperData", R"(Data: {"type":"response.output_text.delta","delta":"a"})", "null"},
        ChunkCase{"DeltaNoBlank", R"(data:{"type":"response.output_text.delta","delta":"Hi"})",
                  R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Hi"}]}}]})"},
        ChunkCase{"DeltaWithCarriageReturn", "data: {\"type\":\"response.output_text.delta\",\"delta\":\"Hi\"}\r",
                  R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Hi"}]}}]})"},
        ChunkCase{"EmptyDelta", R"(data: {"type":"response.output_text.delta","delta":""})", "null"},
        ChunkCase{"CallBadArguments",
                  R"(data: {"type":"response.output_item.done","item":{"type":"function_call","call_id":"c","name":"f","arguments":"[1]"}})",
                  R"({"candidates":[{"content":{"role":"model","parts":[{"functionCall":{"id":"c","name":"f","args":{}}}]}}]})"},
        ChunkCase{"CallMissingArguments",
                  R"(data: {"type":"response.output_item.done","item":{"type":"function_call","call_id":"c","name":"f"}})",
                  R"({"candidates":[{"content":{"role":"model","parts":[{"functionCall":{"id":"c","name":"f","args":{}}}]}}]})"},
        ChunkCase{"CallWithoutCallId",
                  R"(data: {"type":"response.output_item.done","item":{"type":"function_call","name":"f"}})", "null"},
        ChunkCase{"OtherItem", R"(data: {"type":"response.output_item.done","item":{"type":"message"}})", "null"},
        ChunkCase{"UsageWithoutTotal",
                  R"(data: {"type":"response.completed","response":{"usage":{"input_tokens":3,"output_tokens":2}}})",
                  R"({"usageMetadata":{"promptTokenCount":3,"candidatesTokenCount":2,"totalTokenCount":null}})"},
        ChunkCase{"UnknownType", R"(data: {"type":"response.created"})", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseEvent, CompletedSetsFlagWithoutUsage) {
  bool completed = false;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      parse_event(completed, R"(data: {"type":"response.completed","response":{}})")));
  EXPECT_TRUE(completed);
  parse_event(completed, R"(data: {"type":"response.output_text.delta","delta":"x"})");
  EXPECT_TRUE(completed);
}

struct FailureCase {
  const char* name;
  const char* line;
  const char* message;
  std::optional<std::uint16_t> status;
};

class ParseEventFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParseEventFailureTest, Fails) {
  bool completed = false;
  const auto result = parse_event(completed, GetParam().line);
  ASSERT_TRUE(std::holds_alternative<ProviderError>(result));
  EXPECT_EQ(std::get<ProviderError>(result).message(), GetParam().message);
  EXPECT_EQ(std::get<ProviderError>(result).status(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseEventFailureTest,
    ::testing::Values(
        FailureCase{"FailedWithMessage",
                    R"(data: {"type":"response.failed","response":{"error":{"message":"Unavailable"}}})",
                    "Unavailable", std::nullopt},
        FailureCase{"FailedWithStatus",
                    R"(data: {"type":"response.failed","response":{"error":{"message":"Busy","status":503}}})",
                    "Busy", 503},
        FailureCase{"ErrorTopLevel", R"(data: {"type":"error","message":"Slow down","status":429})",
                    "Slow down", 429},
        FailureCase{"StatusTooLarge", R"(data: {"type":"error","message":"m","status":70000})", "m",
                    std::nullopt},
        FailureCase{"StatusAsText", R"(data: {"type":"error","message":"m","status":"429"})", "m",
                    std::nullopt},
        FailureCase{"IncompleteReason",
                    R"(data: {"type":"response.incomplete","response":{"incomplete_details":{"reason":"max_output_tokens"}}})",
                    "max_output_tokens", std::nullopt},
        FailureCase{"NoMessage", R"(data: {"type":"response.failed"})", "ChatGPT stream failed",
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zanvel::provider::vek_chatgpt_events
