#include "core/provider/model_reply.h"

#include <gtest/gtest.h>

namespace zanvel::provider::model {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(ContentText, SkipsThoughtsAndNonText) {
  Json content = parse(R"({"parts":[{"text":"a","thought":true},{"text":"b"},
      {"inlineData":{"mimeType":"image/png","data":"AA=="}},{"text":"c"},{"text":"d","thought":"yes"},7]})");
  EXPECT_EQ(content_text(&content), "bcd");
  for (const char* text : {R"({})", R"({"parts":{}})", R"("x")"}) {
    Json value = parse(text);
    EXPECT_EQ(content_text(&value), "") << text;
  }
  EXPECT_EQ(content_text(nullptr), "");
}

TEST(ParseJsonReply, FindsTheObject) {
  struct Case {
    std::string text;
    std::optional<Json> expected;
  } cases[] = {
      {"```json\n{\"a\":1}\n```", parse(R"({"a":1})")},
      {"Here it is: {\"a\":2} hope that helps.", parse(R"({"a":2})")},
      {"```{\"a\":3}```", parse(R"({"a":3})")},
      {"  {\"a\":4}  ", parse(R"({"a":4})")},
      {"[1,2]", std::nullopt},
      {"```{\"a\":5}", std::nullopt},
      {"{\"a\":1} {\"b\":2}", std::nullopt},
      {"no braces here", std::nullopt},
      {"} backwards {", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_json_reply(c.text), c.expected) << c.text;
  auto fenced = parse_json_reply("```json\n{\"ok\":true,\"n\":42}\n```");
  ASSERT_TRUE(fenced);
  EXPECT_EQ((*fenced)["n"].get<std::int64_t>(), 42);
}

TEST(ErrorMessage, OnlyErrorObjectsFail) {
  auto failure = error_message(parse(R"({"error":{"code":400}})"), "m1");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "m1: unknown error");
  EXPECT_EQ(failure->status(), std::nullopt);
  EXPECT_EQ(error_message(parse(R"({"error":{"message":"bad"}})"), "m")->message(), "m: bad");
  for (const char* text : {R"({"error":"x"})", R"({"error":null})", R"([1])", R"({})"}) {
    EXPECT_FALSE(error_message(parse(text), "m")) << text;
  }
}

TEST(FirstCandidateContent, ReturnsWhateverIsThere) {
  EXPECT_FALSE(first_candidate_content(parse(R"({"candidates":[]})")));
  EXPECT_FALSE(first_candidate_content(parse(R"({"candidates":[1]})")));
  EXPECT_EQ(first_candidate_content(parse(R"({"candidates":[{"content":"s"}]})")), Json("s"));
}

TEST(NextFunctionCall, YieldsCallsInOrder) {
  Json parts = parse(R"([{"text":"a"},{"functionCall":{"name":"x"}},5,{"functionCall":"odd"}])");
  auto cursor = next_function_call(parts);
  EXPECT_EQ(cursor.next(), parse(R"({"name":"x"})"));
  EXPECT_EQ(cursor.next(), Json("odd"));
  EXPECT_EQ(cursor.next(), std::nullopt);
}

TEST(Shape, KeysAreWrittenInByteOrder) {
  Json request;
  request["tools"] = Json::array();
  request["contents"] = Json::array();
  EXPECT_EQ(request.dump(), R"({"contents":[],"tools":[]})");
  EXPECT_EQ(reply_from_parts({text_part("hi")}).dump(),
            R"({"candidates":[{"content":{"parts":[{"text":"hi"}],"role":"model"}}]})");
}

}  // namespace
}  // namespace zanvel::provider::model
