#include "core/provider/openai/web_search.h"

#include <gtest/gtest.h>

#include "core/provider/openai_test_server.h"
#include "testing/case_printer.h"

namespace zanvel::provider::openai_search {
namespace {

using zanvel::test_cases::PrintTo;

using namespace std::chrono_literals;
using nlohmann::json;

ResolvedSettings search_settings(std::string base, ProviderBackend backend = ProviderBackend::OpenAI,
                                 std::string key = "sk-search") {
  ResolvedSettings settings;
  settings.backend = backend;
  settings.text_key = std::move(key);
  settings.bases.openai = std::move(base);
  settings.base_url = "http://127.0.0.1:1/custom";
  return settings;
}

class WebSearchTest : public ::testing::Test {
 protected:
  std::expected<Json, ProviderError> search(ResolvedSettings settings, std::string query = "weather in Oslo") {
    return mock_.runtime().block_on(web_search(mock_.client(), std::move(settings), std::move(query)));
  }
  std::expected<Json, ProviderError> answer_with(unsigned status, std::string body,
                                                 std::string content_type = "application/json") {
    mock_.script({{status, std::move(body), 0, std::move(content_type)}});
    return search(search_settings(mock_.base() + "/v1"));
  }
  testing::MockService mock_;
};

TEST_F(WebSearchTest, RequestTakesTheQueryUnchanged) {
  mock_.script({{200, R"({"output":[{"type":"message","content":[{"text":"Sunny."}]}]})", 0, "application/json"}});
  auto result = search(search_settings(mock_.base() + "/v1//"), "  Oslo\nweather  ");
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto requests = mock_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/responses");
  EXPECT_EQ(requests[0].headers.get("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.get("authorization"), "Bearer sk-search");
  EXPECT_EQ(json::parse(requests[0].body), json::parse(R"({
      "model":"gpt-5-nano","reasoning":{"effort":"low"},"tools":[{"type":"web_search"}],
      "instructions":"Search the web and answer briefly and exactly in plain sentences. Include dates and numbers as published. No markdown.",
      "input":"  Oslo\nweather  "})"));
}

TEST_F(WebSearchTest, OnlyTheOpenAiBackEndWithAKeySearches) {
  ResolvedSettings claimed = search_settings(mock_.base() + "/v1");
  claimed.claim = LocalEndpointClaim{"ext", "http://127.0.0.1:9/v1/chat/completions", "m"};
  for (const ResolvedSettings& settings :
       {search_settings(mock_.base() + "/v1", ProviderBackend::Custom),
        search_settings(mock_.base() + "/v1", ProviderBackend::OpenRouter),
        search_settings(mock_.base() + "/v1", ProviderBackend::Gemini),
        search_settings(mock_.base() + "/v1", ProviderBackend::OpenAI, ""), claimed}) {
    auto result = search(settings);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Web search needs your OpenAI API key in Account settings.");
    EXPECT_EQ(result.error().status(), std::nullopt);
  }
  EXPECT_TRUE(mock_.requests().empty());
}

struct ReplyCase {
  const char* name;
  const char* reply;
  const char* result;   // the expected result object, or "" for a failure
  const char* failure;  // the expected message when `result` is ""
};

class WebSearchReplyTest : public WebSearchTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(WebSearchReplyTest, ReadsAnswerAndSources) {
  auto result = answer_with(200, GetParam().reply);
  if (*GetParam().result == '\0') {
    ASSERT_FALSE(result.has_value()) << result->dump();
    EXPECT_EQ(result.error().message(), GetParam().failure);
    EXPECT_EQ(result.error().status(), std::nullopt);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, json::parse(GetParam().result));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebSearchReplyTest,
    ::testing::Values(
        ReplyCase{"TextPartsJoinedDirectly",
                  R"({"output":[{"type":"web_search_call","content":[{"text":"skipped"}]},
                      {"type":"message","content":[{"text":"It is "},7,{"text":"sunny."}]}]})",
                  R"({"ok":true,"answer":"It is sunny.","sources":[]})", ""},
        ReplyCase{"DistinctSourcesInFirstOrder",
                  R"({"output":[{"type":"message","content":[{"text":"A.","annotations":[
                      {"url":"https://a.example"},{"url":"https://a.example"},{"title":"no url"},
                      {"url":"https://b.example"},{"url":"https://a.example"}]},
                      {"text":"B.","annotations":[{"url":"https://c.example"},{"url":"https://b.example"},
                      {"url":"https://a.example"},{"url":"https://d.example"},{"url":"https://a.example"},
                      {"url":"https://a.example"},{"url":"https://a.example"}]}]}]})",
                  R"({"ok":true,"answer":"A.B.","sources":["https://a.example","https://b.example",
                      "https://c.example","https://d.example"]})",
                  ""},
        ReplyCase{"FirstFiveSourcesKept",
                  R"({"output":[{"type":"message","content":[{"text":"Many.","annotations":[
                      {"url":"u1"},{"url":"u2"},{"url":"u3"},{"url":"u4"},{"url":"u5"},{"url":"u6"},
                      {"url":"u7"},{"url":"u8"}]}]}]})",
                  R"({"ok":true,"answer":"Many.","sources":["u1","u2","u3","u4","u5"]})", ""},
        ReplyCase{"LinkCitationRemoved",
                  R"j({"output":[{"type":"message","content":[
                      {"text":"Rain on Monday.  ([yr.no](https://yr.no/oslo?utm=x))"}]}]})j",
                  R"({"ok":true,"answer":"Rain on Monday.","sources":[]})", ""},
        ReplyCase{"OnlyACitationFindsNothing",
                  R"j({"output":[{"type":"message","content":[{"text":" ([yr.no](https://yr.no))"}]}]})j", "",
                  "The web search found nothing."},
        ReplyCase{"NoMessageFindsNothing", R"({"output":[{"type":"reasoning","content":[{"text":"x"}]}]})", "",
                  "The web search found nothing."},
        ReplyCase{"NoOutputFindsNothing", R"({"output":{"type":"message"}})", "", "The web search found nothing."},
        ReplyCase{"NotJson", "Sunny.", "", "OpenAI returned an unreadable search reply"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSearchTest, RefusalsCarryTheServiceMessageAndStatus) {
  auto refused = answer_with(401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Incorrect API key provided");
  EXPECT_EQ(refused.error().status(), 401);
  auto broken = answer_with(502, "<html>bad gateway</html>", "text/html");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "OpenAI request failed (502)");
  EXPECT_EQ(broken.error().status(), 502);
}

TEST_F(WebSearchTest, AddressAndConnectionFailures) {
  auto invalid = search(search_settings("not a url"));
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message(), "Invalid OpenAI URL");

  std::string closed_base;
  {
    testing::MockService gone;
    closed_base = gone.base();
  }
  auto unreachable = search(search_settings(closed_base + "/v1"));
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_TRUE(unreachable.error().message().starts_with("OpenAI search failed: ")) << unreachable.error().message();
  EXPECT_EQ(unreachable.error().status(), std::nullopt);
}

}  // namespace
}  // namespace zanvel::provider::openai_search
