#include "core/provider/selftest/mock.h"

#include <gtest/gtest.h>

namespace zanvel::provider::selftest_mock {
namespace {

TEST(MockRoutes, ProviderMode) {
  struct Case {
    std::string path;
    std::string body;
    std::uint16_t status;
    std::string content_type;
    std::string body_start;
  } cases[] = {
      {"/gemini/v1beta/models/m:streamGenerateContent?alt=sse", "", 200, "text/event-stream",
       R"(data: {"candidates":[{"content":{"parts":[{"text":"gemini-stream"}])"},
      {"/gemini/v1beta/models/m:generateContent", "", 200, "application/json",
       R"({"candidates":[{"content":{"parts":[{"text":"gemini-ok"}],"role":"model"}}]})"},
      {"/gemini", "", 404, "application/json", R"({"error":"not found"})"},
      {"/openai/v1/chat/completions", R"({"stream":true})", 200, "text/event-stream",
       R"(data: {"choices":[{"delta":{"content":"openai-stream"}}]})"},
      {"/openai/v1/chat/completions", R"({"stream":"true"})", 200, "application/json",
       R"({"choices":[{"message":{"content":"openai-ok"}}]})"},
      {"/openai/v1/chat/completions", "not json", 200, "application/json", R"({"choices")"},
      {"/anthropic/v1/messages", R"({"stream":true})", 200, "text/event-stream",
       R"(data: {"delta":{"text":"anthropic-stream")"},
      {"/anthropic/v1/messages", "{}", 200, "application/json", R"({"content":[{"text":"anthropic-ok","type":"text"}]})"},
  };
  for (const Case& c : cases) {
    MockResponse response = route_provider_request({c.path, c.body, std::nullopt});
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.content_type, c.content_type) << c.path;
    EXPECT_TRUE(response.body.starts_with(c.body_start)) << c.path << ": " << response.body;
  }
  EXPECT_TRUE(route_provider_request({"/openai/x", R"({"stream":true})", std::nullopt}).body.ends_with("data: [DONE]\n\n"));
  EXPECT_TRUE(route_provider_request({"/anthropic/x", R"({"stream":true})", std::nullopt})
                  .body.ends_with("data: {\"index\":1,\"type\":\"content_block_stop\"}\n\n"
                                  "data: {\"type\":\"message_stop\"}\n\n"));
}

TEST(MockRoutes, LocalEndpointMode) {
  const std::string bearer = "Bearer " + std::string(kFixtureTextKey);
  struct Case {
    std::string path;
    std::string body;
    std::optional<std::string> authorization;
    std::uint16_t status;
  } cases[] = {
      {"/text/chat/completions", R"({"model":"text","stream":true})", std::nullopt, 200},
      {"/text/chat/completions", R"({"model":"text"})", "Bearer x", 400},
      {"/saved/chat/completions", R"({"model":"saved"})", bearer, 200},
      {"/saved/chat/completions", R"({"model":"saved"})", "Token " + std::string(kFixtureTextKey), 400},
      {"/saved/chat/completions", R"({"model":"saved"})", std::nullopt, 400},
      {"/text/chat/completions", R"({})", std::nullopt, 400},
      {"/other/chat/completions", R"({"model":"text"})", std::nullopt, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(route_local_request({c.path, c.body, c.authorization}).status, c.status) << c.path << " " << c.body;
  }
  MockResponse whole = route_local_request({"/text/chat/completions", R"({"model":"text"})", std::nullopt});
  EXPECT_EQ(whole.body,
            R"({"choices":[{"message":{"content":"<think>hidden</think>text<tool_call>{\"name\":\"remember\",\"arguments\":{\"n\":7}}</tool_call>"}}]})");
  MockResponse streamed = route_local_request({"/text/chat/completions", R"({"model":"text","stream":true})", std::nullopt});
  EXPECT_TRUE(streamed.body.starts_with("data: {\"choices\":[{\"delta\":{\"content\":\"<thi\"}}]}\n\n")) << streamed.body;
  EXPECT_TRUE(streamed.body.ends_with("data: [DONE]\n\n"));
}

}  // namespace
}  // namespace zanvel::provider::selftest_mock
