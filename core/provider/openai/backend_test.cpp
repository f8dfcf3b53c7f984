#include "core/provider/openai/backend.h"

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/provider/openai/stream.h"
#include "core/provider/openai_test_server.h"
#include "testing/case_printer.h"

namespace zanvel::provider::backend_openai {
namespace {

using zanvel::test_cases::PrintTo;

using namespace std::chrono_literals;
using nlohmann::json;

ResolvedSettings settings_for(ProviderBackend backend, std::string key = "sk-test", std::string base = "") {
  ResolvedSettings settings;
  settings.backend = backend;
  settings.text_key = std::move(key);
  settings.base_url = std::move(base);
  settings.chat_model = "chat-model";
  return settings;
}

const json kHello = json::parse(R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})");

struct PrepareFailureCase {
  const char* name;
  ResolvedSettings settings;
  const char* message;
};

class PrepareFailureTest : public ::testing::TestWithParam<PrepareFailureCase> {};

TEST_P(PrepareFailureTest, Refuses) {
  auto prepared = prepare_request(GetParam().settings, "gemini-4-hydrogen", kHello, ReplyMode::Whole);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message(), GetParam().message);
}

ResolvedSettings without_model(ResolvedSettings settings) {
  settings.chat_model.clear();
  return settings;
}

ResolvedSettings with_openai_base(std::string base) {
  auto settings = settings_for(ProviderBackend::OpenAI);
  settings.bases.openai = std::move(base);
  return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareFailureTest,
    ::testing::Values(
        PrepareFailureCase{"EmptyModel", without_model(settings_for(ProviderBackend::Custom, "", "http://localhost:1/v1")),
                           "Set a model name in Account settings."},
        PrepareFailureCase{"PrivateNetworkHttp", settings_for(ProviderBackend::Custom, "k", "http://192.168.1.5/v1"),
                           "Set a valid base URL in Account settings."},
        PrepareFailureCase{"BadOpenAiBase", with_openai_base("nope"), "Invalid OpenAI URL"},
        PrepareFailureCase{"MissingKey", settings_for(ProviderBackend::OpenAI, ""),
                           "Add your OpenAI API key in Account settings."},
        PrepareFailureCase{"MissingRemoteCustomKey", settings_for(ProviderBackend::Custom, "", "https://h.example/v1"),
                           "Add your Custom API API key in Account settings."},
        PrepareFailureCase{"NotOpenAiCompatible", settings_for(ProviderBackend::Anthropic),
                           "Unsupported OpenAI backend"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAiPrepare, LocalServerNeedsNoKey) {
  auto prepared = prepare_request(settings_for(ProviderBackend::Custom, "", "http://localhost:8080/v1"), "x", kHello,
                                  ReplyMode::Streamed);
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(prepared->url.buffer(), "http://localhost:8080/v1/chat/completions");
  EXPECT_FALSE(prepared->authorization.has_value());
  EXPECT_EQ(prepared->body["stream"], true);
  auto request = build_http_request(*prepared, 5s);
  for (const auto& [name, value] : request->headers) EXPECT_NE(name, "Authorization");
}

TEST(OpenAiPrepare, SearchToolOnlyOnOpenAi) {
  const json asks = json::parse(R"({"contents":[],"tools":[{"googleSearch":{}}]})");
  const json nulled = json::parse(R"({"contents":[],"tools":[{"googleSearch":null}]})");
  auto openai = prepare_request(settings_for(ProviderBackend::OpenAI), "m", asks, ReplyMode::Whole);
  ASSERT_TRUE(openai.has_value());
  ASSERT_EQ(openai->body["tools"].size(), 1u);
  EXPECT_EQ(openai->body["tools"][0]["function"]["name"], "web_search");
  EXPECT_EQ(openai->body["tools"][0]["function"]["parameters"]["type"], "object");
  EXPECT_FALSE(prepare_request(settings_for(ProviderBackend::OpenAI), "m", nulled, ReplyMode::Whole)->body.contains("tools"));
  EXPECT_FALSE(prepare_request(settings_for(ProviderBackend::OpenRouter), "m", asks, ReplyMode::Whole)->body.contains("tools"));
  EXPECT_FALSE(prepare_request(settings_for(ProviderBackend::Custom, "k", "https://h.example"), "m", asks, ReplyMode::Whole)
                   ->body.contains("tools"));
}

TEST(OpenAiPrepare, OnlyOpenRouterGetsItsHeaders) {
  for (auto backend : {ProviderBackend::OpenRouter, ProviderBackend::OpenAI}) {
    auto prepared = prepare_request(settings_for(backend), "m", kHello, ReplyMode::Whole);
    auto request = build_http_request(*prepared, 5s);
    const ::zanvel::http::Headers headers(request->headers);
    EXPECT_EQ(headers.contains("HTTP-Referer"), backend == ProviderBackend::OpenRouter);
    EXPECT_EQ(headers.contains("X-Title"), backend == ProviderBackend::OpenRouter);
    EXPECT_EQ(headers.get("Authorization"), "Bearer sk-test");
    EXPECT_EQ(headers.get("Content-Type"), "application/json");
  }
}

TEST(OpenAiPrepare, LocalModeSendsImagesToTheVisionEndpoint) {
  auto settings = settings_for(ProviderBackend::Custom, "", "http://127.0.0.1:9/v1");
  settings.chat_model = "text-model";
  settings.claim = LocalEndpointClaim{"ext", "http://127.0.0.1:9/v1/chat/completions", "text-model",
                                      "http://127.0.0.1:10/v1/chat/completions", "vision-model"};
  const json image = json::parse(
      R"({"contents":[{"role":"user","parts":[{"inlineData":{"mimeType":"image/png","data":"AA=="}}]}]})");
  auto with_image = prepare_request(settings, "gemini-4-hydrogen", image, ReplyMode::Whole);
  ASSERT_TRUE(with_image.has_value()) << with_image.error().message();
  EXPECT_EQ(with_image->url.buffer(), "http://127.0.0.1:10/v1/chat/completions");
  EXPECT_EQ(with_image->body["model"], "vision-model");
  EXPECT_EQ(with_image->body["chat_template_kwargs"], json::parse(R"({"enable_thinking":false})"));
  auto text_only = prepare_request(settings, "gemini-4-hydrogen", kHello, ReplyMode::Whole);
  EXPECT_EQ(text_only->url.buffer(), "http://127.0.0.1:9/v1/chat/completions");
  EXPECT_EQ(text_only->body["model"], "text-model");
  EXPECT_EQ(text_only->body["chat_template_kwargs"], json::parse(R"({"enable_thinking":false})"));
}

class OpenAiServiceTest : public ::testing::Test {
 protected:
  ResolvedSettings settings() const { return settings_for(ProviderBackend::Custom, "sk-test", mock_.base() + "/v1"); }

  std::pair<json, std::string> stream(const std::string& body, std::size_t piece_bytes, unsigned status = 200) {
    mock_.script({{status, body, piece_bytes}});
    const auto events = testing::collect_stream(mock_.runtime(), [&](http::EventSender sender) {
      return backend_openai_stream::run(settings(), "gemini-4-hydrogen", kHello, 10s, mock_.client(),
                                        std::move(sender));
    });
    return testing::chunks_and_failure(events);
  }

  testing::MockService mock_;
};

// A reply with reasoning, multi-byte text, a think block in the text and a tool call in pieces.
constexpr const char* kRecordedStream =
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
    ": keep-alive\n\n"
    "event: completion\n"
    "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"Plan\"}}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"Grüße <thi\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"nk>x</think>!\"}}]}\n\n"
    "data: not json\n\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"function\":{\"name\":\"late\",\"arguments\":\"[\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"get_weather\",\"arguments\":\"{\\\"city\\\"\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\":\\\"Oslo\\\"}\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":2,\"function\":{\"arguments\":\"{}\"}}]}}]}\n\n"
    "data:  [DONE]  \n\n";

const json kRecordedChunks = json::parse(R"([
  {"candidates":[{"content":{"role":"model","parts":[{"text":"Plan","thought":true}]}}]},
  {"candidates":[{"content":{"role":"model","parts":[{"text":"Grüße "}]}}]},
  {"candidates":[{"content":{"role":"model","parts":[{"text":"!"}]}}]},
  {"candidates":[{"content":{"role":"model","parts":[
     {"functionCall":{"id":"call_0_get_weather","name":"get_weather","args":{"city":"Oslo"}}},
     {"functionCall":{"id":"call_1_late","name":"late","args":{}}}]}}]}])");

TEST_F(OpenAiServiceTest, StreamSplitAtAnyByteGivesTheSameChunks) {
  for (std::size_t piece : {0, 1, 2, 3, 7, 64}) {
    auto [chunks, failure] = stream(kRecordedStream, piece);
    EXPECT_EQ(failure, "") << piece;
    EXPECT_EQ(chunks, kRecordedChunks) << piece;
  }
  const auto sent = mock_.requests().back();
  EXPECT_EQ(sent.path, "/v1/chat/completions");
  EXPECT_EQ(sent.headers.get("Authorization"), "Bearer sk-test");
  EXPECT_EQ(json::parse(sent.body)["model"], "chat-model");
}

TEST_F(OpenAiServiceTest, StreamWithoutDoneFails) {
  auto [chunks, failure] = stream("data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n"
                                  "data: {\"choices\":[{\"delta\":{\"content\":\"lo <\"}}]}\n",
                                  5);
  EXPECT_EQ(chunks.size(), 2u);
  EXPECT_EQ(failure, "Custom API stream ended before completion.");
}

TEST_F(OpenAiServiceTest, ErrorEventEndsTheStream) {
  auto [chunks, failure] = stream(
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"f\"}}]}}]}\n"
      "data: {\"error\":\"x\"}\n"
      "data: {\"error\":{\"message\":\"Rate limit\"}}\n"
      "data: [DONE]\n",
      0);
  EXPECT_EQ(chunks, json::array());
  EXPECT_EQ(failure, "Rate limit");
}

TEST_F(OpenAiServiceTest, RefusedStreamCarriesStatus) {
  mock_.script({{401, R"({"error":{"message":"bad key"}})", 0, "application/json"}});
  const auto events = testing::collect_stream(mock_.runtime(), [&](http::EventSender sender) {
    return backend_openai_stream::run(settings(), "m", kHello, 10s, mock_.client(), std::move(sender));
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].error().message(), "bad key");
  EXPECT_EQ(events[0].error().status(), 401);
  auto [chunks, failure] = stream("{}", 0, 201);
  EXPECT_EQ(failure, "Custom API request failed (201)");
}

TEST_F(OpenAiServiceTest, OneShotTranslatesTheReply) {
  mock_.script({{200, R"({"choices":[{"message":{"content":"<think>p</think>Hello","tool_calls":[
      {"id":"c","function":{"name":"f","arguments":"{\"a\":1}"}}]}}]})", 0, "application/json"}});
  auto reply = mock_.runtime().block_on(generate(10s, mock_.client(), settings(), "m", kHello));
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(*reply, reply_from_parts(json::parse(R"([{"text":"Hello"},
      {"functionCall":{"id":"c","name":"f","args":{"a":1}}}])").get<std::vector<json>>()));
  EXPECT_FALSE(json::parse(mock_.requests().back().body).contains("stream"));

  mock_.script({{500, "<html>oops</html>", 0, "text/html"}});
  auto refused = mock_.runtime().block_on(generate(10s, mock_.client(), settings(), "m", kHello));
  EXPECT_EQ(refused.error().message(), "Custom API request failed (500)");
  EXPECT_EQ(refused.error().status(), 500);

  mock_.script({{200, "not json", 0, "application/json"}});
  auto unreadable = mock_.runtime().block_on(generate(10s, mock_.client(), settings(), "m", kHello));
  EXPECT_EQ(unreadable.error().message(), "Custom API returned an unreadable reply");
}

TEST(OpenAiStreamTranslator, ToolCallPartNamesAndIds) {
  EXPECT_FALSE(backend_openai_stream::tool_call_part(0, {"id", "", "{}"}).has_value());
  EXPECT_EQ((*backend_openai_stream::tool_call_part(3, {"", "f", "oops"}))["functionCall"],
            json::parse(R"({"id":"call_3_f","name":"f","args":{}})"));
  EXPECT_EQ((*backend_openai_stream::tool_call_part(3, {"own", "f", "{\"k\":2}"}))["functionCall"],
            json::parse(R"({"id":"own","name":"f","args":{"k":2}})"));
}

TEST(OpenAiStreamTranslator, MarkupCallsOnlyWithoutStructuredCalls) {
  backend_openai_stream::StreamTranslator translator("OpenAI");
  translator.on_line(R"(data: {"choices":[{"delta":{"content":"ok<tool_call>{\"name\":\"m\"}</tool_call>"}}]})");
  EXPECT_EQ(json(translator.final_chunks()),
            json::parse(R"([{"candidates":[{"content":{"role":"model","parts":[
                {"functionCall":{"id":"call_0","name":"m","args":{}}}]}}]}])"));
}

}  // namespace
}  // namespace zanvel::provider::backend_openai
