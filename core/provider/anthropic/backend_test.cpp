#include "core/provider/anthropic/backend.h"

#include <gtest/gtest.h>

#include "core/provider/openai_test_server.h"
#include "testing/case_printer.h"

namespace zanvel::provider::backend_anthropic {
namespace {

using zanvel::test_cases::PrintTo;

using namespace std::chrono_literals;
using nlohmann::json;

const json kHello = json::parse(R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})");

ResolvedSettings anthropic_settings(std::string base, std::string key = "sk-ant") {
  ResolvedSettings settings;
  settings.backend = ProviderBackend::Anthropic;
  settings.text_key = std::move(key);
  settings.bases.anthropic = std::move(base);
  settings.base_url = "https://ignored.example/v1";
  return settings;
}

TEST(AnthropicPrepare, AddressKeyAndModel) {
  auto request = prepare_request(anthropic_settings("https://api.example.com/v1///"), "gemini-3.5-flash-lite", kHello,
                                 5s, ReplyMode::Whole);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->url, "https://api.example.com/v1/messages");
  EXPECT_EQ(json::parse(request->body)["model"], "claude-haiku-4-5");
  const ::zanvel::http::Headers headers(request->headers);
  EXPECT_EQ(headers.get("x-api-key"), "sk-ant");
  EXPECT_EQ(headers.get("anthropic-version"), "2023-06-01");
  EXPECT_EQ(headers.size(), 3u);
  auto chat = prepare_request(anthropic_settings("https://a.example/v1"), "gemini-4-hydrogen", kHello, 5s,
                              ReplyMode::Streamed);
  EXPECT_EQ(json::parse(chat->body)["model"], "claude-sonnet-4-5");
  EXPECT_EQ(json::parse(chat->body)["stream"], true);

  EXPECT_EQ(prepare_request(anthropic_settings("https://a.example/v1", ""), "m", kHello, 5s, ReplyMode::Whole)
                .error()
                .message(),
            "Add your Anthropic API key in Account settings.");
  EXPECT_EQ(prepare_request(anthropic_settings(""), "m", kHello, 5s, ReplyMode::Whole).error().message(),
            "Invalid Anthropic endpoint");
}

struct LinesCase {
  const char* name;
  std::vector<std::string> lines;
  const char* chunks;
  const char* failure;  // "" none
};

class AnthropicTranslatorTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(AnthropicTranslatorTest, Translates) {
  StreamTranslator translator;
  json chunks = json::array();
  std::string failure;
  for (const auto& line : GetParam().lines) {
    EventStep step = translator.on_line(line);
    if (step.chunk) chunks.push_back(step.chunk->at("candidates")[0]["content"]["parts"][0]);
    if (step.failure) failure = step.failure->message();
  }
  EXPECT_EQ(chunks, json::parse(GetParam().chunks));
  EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnthropicTranslatorTest,
    ::testing::Values(
        LinesCase{"IgnoredLines", {"data: [DONE]", "event: message_start", "", "data:{\"type\":7}"}, "[]", ""},
        LinesCase{"TextAndThinking",
                  {R"(data:{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a"}})",
                   R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}})",
                   R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"t"}})",
                   R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"b"}})"},
                  R"([{"text":"a"},{"text":"t","thought":true},{"text":"b"}])", ""},
        LinesCase{"ToolBlockGathersArguments",
                  {R"(data: {"type":"content_block_start","index":2,"content_block":{"type":"tool_use","name":"look"}})",
                   R"(data: {"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"q\":"}})",
                   R"(data: {"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"1}"}})",
                   R"(data: {"type":"content_block_stop","index":2})"},
                  R"([{"functionCall":{"id":"toolu_2_look","name":"look","args":{"q":1}}}])", ""},
        LinesCase{"RestartReplacesAndNamelessDropped",
                  {R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"a","name":"f"}})",
                   R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"x\":1}"}})",
                   R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"b","name":"f"}})",
                   R"(data: {"type":"content_block_stop","index":0})",
                   R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"c"}})",
                   R"(data: {"type":"content_block_stop","index":1})"},
                  R"([{"functionCall":{"id":"b","name":"f","args":{}}}])", ""},
        LinesCase{"ErrorWithoutMessage", {R"(data: {"type":"error","error":{"type":"overloaded"}})"}, "[]",
                  "Anthropic stream failed"}),
    [](const auto& info) { return std::string(info.param.name); });

class AnthropicServiceTest : public ::testing::Test {
 protected:
  std::vector<StreamEvent> stream(std::vector<testing::ScriptedReply> replies) {
    mock_.script(std::move(replies));
    return testing::collect_stream(mock_.runtime(), [&](http::EventSender sender) {
      return backend_anthropic::stream(mock_.client(), anthropic_settings(mock_.base() + "/v1"), "m", kHello, 10s,
                                       std::move(sender));
    });
  }
  testing::MockService mock_;
};

constexpr const char* kRecorded =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg\",\"usage\":{\"input_tokens\":3}}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Grüß\"}}\r\n\r\n"
    "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"id\":\"tu\",\"name\":\"f\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"a\\\":\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"true}\"}}\n\n"
    "data: {\"type\":\"content_block_stop\",\"index\":1}\n\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n\n";

TEST_F(AnthropicServiceTest, StreamSplitAtAnyByte) {
  for (std::size_t piece : {0, 1, 3, 5, 100}) {
    auto [chunks, failure] = testing::chunks_and_failure(stream({{200, kRecorded, piece}}));
    EXPECT_EQ(failure, "") << piece;
    EXPECT_EQ(chunks, json::parse(R"([
        {"candidates":[{"content":{"role":"model","parts":[{"text":"Grüß"}]}}]},
        {"candidates":[{"content":{"role":"model","parts":[{"functionCall":{"id":"tu","name":"f","args":{"a":true}}}]}}]}])"))
        << piece;
  }
  EXPECT_EQ(mock_.requests().back().path, "/v1/messages");
}

TEST_F(AnthropicServiceTest, StreamEndingEarlyFails) {
  const std::string cut(kRecorded, std::string_view(kRecorded).find("data: {\"type\":\"content_block_stop\""));
  auto [chunks, failure] = testing::chunks_and_failure(stream({{200, cut, 4}}));
  EXPECT_EQ(chunks.size(), 1u);
  EXPECT_EQ(failure, "Anthropic stream ended before completion.");
}

TEST_F(AnthropicServiceTest, StatusRulesDifferByRoad) {
  auto refused = stream({{401, R"({"error":{"type":"auth","message":"invalid x-api-key"}})", 0, "application/json"}});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].error().message(), "invalid x-api-key");
  EXPECT_EQ(refused[0].error().status(), 401);
  auto created = stream({{201, R"({"content":[]})", 0, "application/json"}});
  EXPECT_EQ(created[0].error().message(), "Anthropic request failed (201)");

  mock_.script({{201, R"({"content":[{"type":"text","text":"fine"}]})", 0, "application/json"}});
  auto one_shot = mock_.runtime().block_on(
      generate(10s, mock_.client(), anthropic_settings(mock_.base() + "/v1"), "m", kHello));
  ASSERT_TRUE(one_shot.has_value());
  EXPECT_EQ(*one_shot, reply_from_parts({text_part("fine")}));
  mock_.script({{200, "<html>", 0, "text/html"}});
  EXPECT_EQ(mock_.runtime()
                .block_on(generate(10s, mock_.client(), anthropic_settings(mock_.base() + "/v1"), "m", kHello))
                .error()
                .message(),
            "Anthropic returned an unreadable reply");
}

}  // namespace
}  // namespace zanvel::provider::backend_anthropic
