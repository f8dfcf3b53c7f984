#include "core/provider/chatgpt/translate.h"

#include <gtest/gtest.h>

#include "testing/case_printer.h"

namespace zanvel::provider::vek_chatgpt_translate {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

TEST(ChatGptTranslate, WholeConversationWithoutIds) {
  const json body = build_request("gpt-6-luna", json::parse(R"({
      "systemInstruction":{"parts":[{"text":"Be brief."}]},
      "contents":[
        {"role":"user","parts":[{"text":"Weather?"},{"inlineData":{"mimeType":"image/png","data":"AA=="}}]},
        {"role":"model","parts":[{"text":"Checking."},{"functionCall":{"name":"weather","args":{"city":"Oslo"}}}]},
        {"role":"user","parts":[{"functionResponse":{"name":"weather","response":{"temp":1}}}]}],
      "tools":[{"functionDeclarations":[{"name":"weather","description":"Check","parameters":{"type":"OBJECT"}}]}],
      "generationConfig":{"maxOutputTokens":10}})"));
  EXPECT_EQ(body, json::parse(R"({
      "model":"gpt-6-luna","instructions":"Be brief.","tool_choice":"auto","store":false,"stream":true,
      "input":[
        {"type":"message","role":"user","content":[{"type":"input_text","text":"Weather?"},
          {"type":"input_image","image_url":"data:image/png;base64,AA==","detail":"auto"}]},
        {"type":"message","role":"assistant","content":[{"type":"output_text","text":"Checking."}]},
        {"type":"function_call","call_id":"call_1_weather","name":"weather","arguments":"{\"city\":\"Oslo\"}"},
        {"type":"function_call_output","call_id":"call_1_weather","output":"{\"temp\":1}"}],
      "tools":[{"type":"function","strict":false,"name":"weather","description":"Check",
        "parameters":{"type":"object"}}]})"));
}

TEST(ChatGptTranslate, JsonModeAndNoTools) {
  const json plain = build_request("m", json::parse(R"({"contents":[]})"));
  EXPECT_EQ(plain["tools"], json::array());
  EXPECT_EQ(plain["instructions"], kDefaultInstructions);
  EXPECT_FALSE(plain.contains("text"));
  const json asks_json =
      build_request("m", json::parse(R"({"generationConfig":{"responseMimeType":"application/json"}})"));
  EXPECT_EQ(asks_json["text"], json::parse(R"({"format":{"type":"json_object"}})"));
}

struct MessagesCase {
  const char* name;
  const char* messages;
  const char* instructions;
  const char* input;
};

class ConvertMessagesTest : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(ConvertMessagesTest, WalksMessages) {
  const auto converted = convert_messages({{"messages", json::parse(GetParam().messages)}});
  EXPECT_EQ(converted.instructions, GetParam().instructions);
  EXPECT_EQ(json(converted.input), json::parse(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertMessagesTest,
    ::testing::Values(
        MessagesCase{"LastSystemWins",
                     R"([{"role":"system","content":"a"},{"role":"system","content":"b"}])", "b", "[]"},
        MessagesCase{"EmptySystemKept", R"([{"role":"system","content":""}])", "", "[]"},
        MessagesCase{"UnmatchedResultsTakeOldestCallOfThatName",
                     R"([{"role":"assistant","content":"","tool_calls":[
                          {"id":"x1","function":{"name":"f","arguments":"{}"}},
                          {"id":"x2","function":{"name":"f"}}]},
                        {"role":"tool","tool_call_id":"call_f","content":"1"},
                        {"role":"tool","tool_call_id":"call_f"}])",
                     "You are a helpful assistant.",
                     R"([{"type":"function_call","call_id":"x1","name":"f","arguments":"{}"},
                        {"type":"function_call","call_id":"x2","name":"f","arguments":"{}"},
                        {"type":"function_call_output","call_id":"x1","output":"1"},
                        {"type":"function_call_output","call_id":"x2","output":"{}"}])"},
        MessagesCase{"UnknownIdKept",
                     R"([{"role":"tool","tool_call_id":"zzz","content":{"a":1}},{"role":"tool"},{"role":7}])",
                     "You are a helpful assistant.",
                     R"([{"type":"function_call_output","call_id":"zzz","output":{"a":1}}])"},
        MessagesCase{"ArrayContentGivesTextAndImage",
                     R"([{"role":"user","content":[{"text":"","image_url":{"url":"u"}},5,{"type":"x"}]}])",
                     "You are a helpful assistant.",
                     R"([{"type":"message","role":"user","content":[{"type":"input_text","text":""},
                        {"type":"input_image","image_url":"u","detail":"auto"}]}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChatGptTranslate, ConvertToolOverwritesTypeAndStrict) {
  EXPECT_EQ(*convert_tool(json::parse(R"({"type":"function","function":{"name":"f","strict":true,"type":"x"}})")),
            json::parse(R"({"name":"f","strict":false,"type":"function"})"));
  EXPECT_FALSE(convert_tool(json::parse(R"({"function":"f"})")).has_value());
}

}  // namespace
}  // namespace zanvel::provider::vek_chatgpt_translate
