#include "core/provider/anthropic/translate.h"

#include <ostream>

#include <gtest/gtest.h>

#include "testing/case_printer.h"

namespace zanvel::provider::anthropic_translate {
namespace {

using zanvel::test_cases::PrintTo;

using nlohmann::json;

json body_for(const char* request, ReplyMode mode = ReplyMode::Whole) {
  return build_request("claude-sonnet-4-5", json::parse(request), mode);
}

TEST(AnthropicTranslate, NonObjectRequestGivesBareBody) {
  EXPECT_EQ(body_for("[]", ReplyMode::Streamed),
            json::parse(R"({"model":"claude-sonnet-4-5","max_tokens":8192,"messages":[],"stream":true})"));
}

struct SystemCase {
  const char* request;
  const char* system;  // empty: no key
};

void PrintTo(const SystemCase& c, std::ostream* out) { *out << c.request; }

class AnthropicSystemTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(AnthropicSystemTest, BuildsSystemText) {
  const json body = body_for(GetParam().request);
  if (std::string(GetParam().system).empty()) {
    EXPECT_FALSE(body.contains("system"));
  } else {
    EXPECT_EQ(body["system"], GetParam().system);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnthropicSystemTest,
    ::testing::Values(
        SystemCase{R"({"contents":[]})", ""},
        SystemCase{R"({"generationConfig":{"responseMimeType":"application/json"}})",
                   "Respond with valid JSON only, with no markdown code fences or extra text."},
        SystemCase{R"({"systemInstruction":{"parts":[{"text":"a"},{"text":""},{"text":"b"}]}})", "a\n\nb"},
        SystemCase{R"({"systemInstruction":{"parts":[{"text":"Be brief."}]},
                      "generationConfig":{"responseMimeType":"application/json"}})",
                   "Be brief.\n\nRespond with valid JSON only, with no markdown code fences or extra text."}));

struct MessagesCase {
  const char* name;
  const char* request;
  const char* messages;
};

class AnthropicMessagesTest : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(AnthropicMessagesTest, TranslatesContents) {
  EXPECT_EQ(body_for(GetParam().request)["messages"], json::parse(GetParam().messages));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnthropicMessagesTest,
    ::testing::Values(
        MessagesCase{"ResultThenTextMerge",
                     R"({"contents":[{"role":"user","parts":[{"functionResponse":{"id":"t1","name":"f","response":{"a":1}}}]},
                        {"role":"user","parts":[{"text":"next"}]}]})",
                     R"([{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"{\"a\":1}"},
                        {"type":"text","text":"next"}]}])"},
        MessagesCase{"ThoughtOnlyModelTurnVanishes",
                     R"({"contents":[{"role":"user","parts":[{"text":"a"}]},
                        {"role":"model","parts":[{"text":"hm","thought":true}]},
                        {"role":"user","parts":[{"text":"b"}]}]})",
                     R"([{"role":"user","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}])"},
        MessagesCase{"CallWithoutIdGetsNumberedId",
                     R"({"contents":[{"role":"model","parts":[{"text":"Let me look."},
                        {"functionCall":{"name":"lookup","args":[1]}}]},
                        {"role":"user","parts":[{"functionResponse":{"name":"lookup"}}]}]})",
                     R"([{"role":"assistant","content":[{"type":"text","text":"Let me look."},
                        {"type":"tool_use","id":"toolu_1_lookup","name":"lookup","input":{}}]},
                        {"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1_lookup","content":"{}"}]}])"},
        MessagesCase{"ResultsPairWithOldestCall",
                     R"({"contents":[{"role":"model","parts":[{"functionCall":{"name":"f"}},{"functionCall":{"name":"f"}}]},
                        {"role":"user","parts":[{"functionResponse":{"name":"f","response":1}},
                        {"functionResponse":{"name":"f","response":2}},{"functionResponse":{"name":"f","response":3}}]}]})",
                     R"([{"role":"assistant","content":[{"type":"tool_use","id":"toolu_1_f","name":"f","input":{}},
                        {"type":"tool_use","id":"toolu_2_f","name":"f","input":{}}]},
                        {"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1_f","content":"1"},
                        {"type":"tool_result","tool_use_id":"toolu_2_f","content":"2"},
                        {"type":"tool_result","tool_use_id":"toolu_f","content":"3"}]}])"},
        MessagesCase{"ImagesAndFiles",
                     R"({"contents":[{"parts":[{"inlineData":{"mimeType":"image/png","data":"AA=="}},
                        {"inlineData":{"mimeType":"application/pdf","data":"BB=="}},{"functionCall":{"name":"x"}}]}]})",
                     R"([{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"AA=="}},
                        {"type":"text","text":"[Attached application/pdf file]"}]}])"},
        MessagesCase{"ModelInlineDataNotCarried",
                     R"({"contents":[{"role":"model","parts":[{"inlineData":{"mimeType":"image/png","data":"AA=="}}]}]})",
                     "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnthropicTranslate, MaxTokensAndTools) {
  EXPECT_EQ(body_for(R"({"generationConfig":{"maxOutputTokens":2048}})")["max_tokens"], 2048);
  EXPECT_EQ(body_for(R"({"generationConfig":{"maxOutputTokens":2048.5}})")["max_tokens"], 8192);
  EXPECT_FALSE(body_for(R"({"tools":[{"googleSearch":{}}]})").contains("tools"));
  EXPECT_EQ(body_for(R"({"tools":[{"functionDeclarations":[{"name":"f","parameters":{"type":"OBJECT",
                "properties":{"q":{"type":"STRING"}}}},{"name":"g","description":"d"}]}]})")["tools"],
            json::parse(R"([{"name":"f","input_schema":{"type":"object","properties":{"q":{"type":"string"}}}},
                {"name":"g","description":"d","input_schema":{"type":"object","properties":{}}}])"));
}

TEST(AnthropicTranslate, PushMessageMergesOnlySameRole) {
  json messages = json::array();
  push_message(messages, "user", json::array({1}));
  push_message(messages, "user", json::array());
  push_message(messages, "user", json::array({2}));
  push_message(messages, "assistant", json::array({3}));
  EXPECT_EQ(messages, json::parse(R"([{"role":"user","content":[1,2]},{"role":"assistant","content":[3]}])"));
}

TEST(AnthropicReply, TranslatesBlocksInOrder) {
  const auto reply = parse_reply(json::parse(R"({"content":[{"type":"thinking","thinking":"t"},
      {"type":"text","text":"Hi"},{"type":"text","text":""},{"type":7},
      {"type":"tool_use","name":"f","input":"x"},{"type":"tool_use","id":"","name":"g","input":{"a":1}}],
      "stop_reason":"tool_use","usage":{}})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, reply_from_parts(json::parse(R"([{"text":"t","thought":true},{"text":"Hi"},
      {"functionCall":{"id":"toolu_4_f","name":"f","args":{}}},
      {"functionCall":{"id":"","name":"g","args":{"a":1}}}])").get<std::vector<json>>()));
  EXPECT_EQ(*parse_reply(json("text")), reply_from_parts({}));
}

TEST(AnthropicReply, ErrorObjectFails) {
  EXPECT_EQ(parse_reply(json::parse(R"({"error":{"type":"x","message":"Overloaded"}})")).error().message(),
            "Overloaded");
  EXPECT_EQ(parse_reply(json::parse(R"({"error":{"type":"x"}})")).error().message(),
            "Anthropic request failed");
  EXPECT_TRUE(parse_reply(json::parse(R"({"error":"x","content":[]})")).has_value());
}

}  // namespace
}  // namespace zanvel::provider::anthropic_translate
