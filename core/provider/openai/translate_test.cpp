#include "core/provider/openai/translate.h"

#include <ostream>

#include <gtest/gtest.h>

#include "testing/case_printer.h"

namespace zanvel::provider {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

json body_for(std::string_view model, const char* request, ReplyMode mode = ReplyMode::Whole) {
  return openai_translate::build_request(model, json::parse(request), mode);
}

TEST(OpenAiTranslate, EmptyRequestGivesModelAndNoMessages) {
  EXPECT_EQ(body_for("gpt-4.1", "{}"), json::parse(R"({"model":"gpt-4.1","messages":[]})"));
  EXPECT_EQ(body_for("m", "{}", ReplyMode::Streamed)["stream"], true);
}

struct MessagesCase {
  const char* name;
  const char* request;
  const char* messages;
};

class OpenAiMessagesTest : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(OpenAiMessagesTest, TranslatesTurns) {
  EXPECT_EQ(body_for("gpt-4.1", GetParam().request)["messages"], json::parse(GetParam().messages));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAiMessagesTest,
    ::testing::Values(
        MessagesCase{"SystemPartsJoined",
                     R"({"systemInstruction":{"parts":[{"text":"a"},{"text":""},{"text":"b"}]}})",
                     R"([{"role":"system","content":"a\n\nb"}])"},
        MessagesCase{"ThoughtAndCallGiveNoContent",
                     R"({"contents":[{"role":"model","parts":[{"text":"hm","thought":true},
                        {"functionCall":{"id":"c1","name":"f","args":{"x":1}}}]}]})",
                     R"([{"role":"assistant","tool_calls":[{"id":"c1","type":"function",
                        "function":{"name":"f","arguments":"{\"x\":1}"}}]}])"},
        MessagesCase{"BareModelTurnGetsEmptyContent", R"({"contents":[{"role":"model","parts":[]}]})",
                     R"([{"role":"assistant","content":""}])"},
        MessagesCase{"ResultTurnDropsItsText",
                     R"({"contents":[{"role":"user","parts":[{"text":"ignored"},
                        {"functionResponse":{"id":"c1","name":"f","response":"done"}}]}]})",
                     R"([{"role":"tool","tool_call_id":"c1","content":"\"done\""}])"},
        MessagesCase{"ResultWithoutResponse",
                     R"({"contents":[{"role":"user","parts":[{"functionResponse":{"id":"c","name":"f"}}]}]})",
                     R"([{"role":"tool","tool_call_id":"c","content":"{}"}])"},
        MessagesCase{"ScreenshotsAfterResults",
                     R"({"contents":[{"role":"user","parts":[{"functionResponse":{"id":"c","name":"f",
                        "response":{},"parts":[{"inlineData":{"mimeType":"image/png","data":"AA=="}},
                        {"inlineData":{"mimeType":"application/pdf","data":"BB=="}}]}}]}]})",
                     R"([{"role":"tool","tool_call_id":"c","content":"{}"},
                        {"role":"user","content":[{"type":"text","text":"Screenshot after that action:"},
                        {"type":"image_url","image_url":{"url":"data:image/png;base64,AA=="}}]}])"},
        MessagesCase{"SingleTextIsPlainString",
                     R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})",
                     R"([{"role":"user","content":"hi"}])"},
        MessagesCase{"TextAndImageGiveArray",
                     R"({"contents":[{"parts":[{"text":"hi"},{"inlineData":{"mimeType":"image/jpeg","data":"AA=="}}]}]})",
                     R"([{"role":"user","content":[{"type":"text","text":"hi"},
                        {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AA=="}}]}])"},
        MessagesCase{"LoneImageGivesArray",
                     R"({"contents":[{"role":"user","parts":[{"inlineData":{"mimeType":"image/jpeg","data":"AA=="}}]}]})",
                     R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AA=="}}]}])"},
        MessagesCase{"OtherFileBecomesNote",
                     R"({"contents":[{"role":"user","parts":[{"inlineData":{"mimeType":"application/pdf","data":"AA=="}}]}]})",
                     R"([{"role":"user","content":"[Attached application/pdf file]"}])"},
        MessagesCase{"EmptyElementsSkipped", R"({"contents":[{},3,{"role":"user","parts":[{"text":""}]}]})",
                     R"([])"},
        MessagesCase{"ResultsPairWithOldestCallOfTheirName",
                     R"({"contents":[{"role":"model","parts":[{"functionCall":{"name":"f","args":{}}},
                        {"functionCall":{"name":"g"}},{"functionCall":{"name":"f"}}]},
                        {"role":"user","parts":[{"functionResponse":{"name":"f","response":1}},
                        {"functionResponse":{"name":"f","response":2}},{"functionResponse":{"name":"g","response":3}},
                        {"functionResponse":{"name":"h","response":4}}]}]})",
                     R"([{"role":"assistant","tool_calls":[
                        {"id":"call_1_f","type":"function","function":{"name":"f","arguments":"{}"}},
                        {"id":"call_2_g","type":"function","function":{"name":"g","arguments":"{}"}},
                        {"id":"call_3_f","type":"function","function":{"name":"f","arguments":"{}"}}]},
                        {"role":"tool","tool_call_id":"call_1_f","content":"1"},
                        {"role":"tool","tool_call_id":"call_3_f","content":"2"},
                        {"role":"tool","tool_call_id":"call_2_g","content":"3"},
                        {"role":"tool","tool_call_id":"call_h","content":"4"}])"},
        MessagesCase{"ResultWithOwnIdAnswersThatCall",
                     R"({"contents":[{"role":"model","parts":[{"functionCall":{"id":"a","name":"f"}},
                        {"functionCall":{"name":"f"}}]},
                        {"role":"user","parts":[{"functionResponse":{"id":"a","name":"f"}},
                        {"functionResponse":{"name":"f"}}]}]})",
                     R"([{"role":"assistant","tool_calls":[
                        {"id":"a","type":"function","function":{"name":"f","arguments":"{}"}},
                        {"id":"call_2_f","type":"function","function":{"name":"f","arguments":"{}"}}]},
                        {"role":"tool","tool_call_id":"a","content":"{}"},
                        {"role":"tool","tool_call_id":"call_2_f","content":"{}"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAiTranslate, ToolsLowerTheirSchemaTypes) {
  const json body = body_for("m", R"({"tools":[{"googleSearch":{}},{"functionDeclarations":[
      {"name":"f","description":"d","behavior":"BLOCKING","parameters":{"type":"OBJECT",
       "properties":{"type":{"type":"STRING"}}}},{"name":"g","description":7}]}]})");
  EXPECT_EQ(body["tools"], json::parse(R"([
      {"type":"function","function":{"name":"f","description":"d","parameters":{"type":"object",
       "properties":{"type":{"type":"string"}}}}},
      {"type":"function","function":{"name":"g","parameters":{"type":"object","properties":{}}}}])"));
  EXPECT_FALSE(body_for("m", R"({"tools":[{"googleSearch":{}}]})").contains("tools"));
}

struct SettingsCase {
  const char* name;
  const char* model;
  const char* config;
  const char* expected_extra;
};

class OpenAiSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(OpenAiSettingsTest, WritesLimitsAndEffort) {
  const auto& test = GetParam();
  json request = {{"generationConfig", json::parse(test.config)}};
  json body = openai_translate::build_request(test.model, request, ReplyMode::Whole);
  body.erase("model");
  body.erase("messages");
  EXPECT_EQ(body, json::parse(test.expected_extra));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAiSettingsTest,
    ::testing::Values(
        SettingsCase{"FloatLimitIgnored", "gpt-4.1", R"({"maxOutputTokens":1024.0})", "{}"},
        SettingsCase{"PlainModelMaxTokens", "gpt-4.1", R"({"maxOutputTokens":1024})", R"({"max_tokens":1024})"},
        SettingsCase{"Gpt5Minimal", "gpt-5", R"({"maxOutputTokens":1024})",
                     R"({"max_completion_tokens":1024,"reasoning_effort":"minimal"})"},
        SettingsCase{"Gpt5Suffix", "gpt-5-mini", "{}", R"({"reasoning_effort":"minimal"})"},
        SettingsCase{"Gpt5Point0", "gpt-5.0", "{}", R"({"reasoning_effort":"minimal"})"},
        SettingsCase{"Gpt5Point4", "gpt-5.4-mini", "{}", R"({"reasoning_effort":"none"})"},
        SettingsCase{"VendorPrefix", "openai/gpt-5", R"({"maxOutputTokens":-5})", R"({"max_tokens":-5})"},
        SettingsCase{"JsonMode", "m", R"({"responseMimeType":"application/json"})",
                     R"({"response_format":{"type":"json_object"}})"},
        SettingsCase{"JsonWithCharsetIgnored", "m",
                     R"({"responseMimeType":"application/json; charset=utf-8"})", "{}"},
        SettingsCase{"HugeUnsignedIgnored", "m", R"({"maxOutputTokens":18446744073709551615})", "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
  const char* base;
  const char* endpoint;  // empty: none
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.base; }

class ChatCompletionsUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ChatCompletionsUrlTest, MakesEndpoint) {
  const auto url = chat_completions_url(GetParam().base);
  const std::string expected = GetParam().endpoint;
  if (expected.empty()) {
    EXPECT_FALSE(url.has_value()) << url->buffer();
  } else {
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->buffer(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatCompletionsUrlTest,
    ::testing::Values(UrlCase{"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
                      UrlCase{"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
                      UrlCase{"https://api.example.com/v1/chat/completions///",
                              "https://api.example.com/v1/chat/completions"},
                      UrlCase{"http://localhost:8080/v1", "http://localhost:8080/v1/chat/completions"},
                      UrlCase{"http://127.0.0.1:9/v1", "http://127.0.0.1:9/v1/chat/completions"},
                      UrlCase{"http://[::1]:9", "http://[::1]:9/chat/completions"},
                      UrlCase{"HTTPS://API.Example.com", "https://api.example.com/chat/completions"},
                      UrlCase{"http://192.168.1.5/v1", ""}, UrlCase{"https://u:p@h.com/v1", ""},
                      UrlCase{"https://h.com/v1?x=1", ""}, UrlCase{"https://h.com/v1#f", ""},
                      UrlCase{"ftp://h.com/v1", ""}, UrlCase{"not a url", ""}, UrlCase{"", ""}));

TEST(LowercaseSchemaTypes, LowersOnlyStringTypeMembers) {
  const json schema = json::parse(
      R"({"type":"OBJECT","items":[{"type":"ÄRRAY"}],"enum":["STRING"],"type2":"STRING"})");
  EXPECT_EQ(openai_translate::lowercase_schema_types(schema),
            json::parse(R"({"type":"object","items":[{"type":"Ärray"}],"enum":["STRING"],"type2":"STRING"})"));
}

}  // namespace
}  // namespace zanvel::provider
