#include "core/cloud_coding/wire.h"

#include <gtest/gtest.h>

namespace zanvel::cloud_coding::wire {
namespace {

TEST(WireTest, RoutesNeedPostThePrefixAModelAndOneOfTheTwoActions) {
  struct Case {
    const char* method;
    const char* path;
    std::optional<Route> route;
  };
  const Case cases[] = {
      {"POST", "/v1beta/models/gemini-4-neon:generateContent", Route{"gemini-4-neon", false}},
      {"POST", "/v1beta/models/gemini-4-hydrogen:streamGenerateContent", Route{"gemini-4-hydrogen", true}},
      {"POST", "/v1beta/models/Gemini_3.8-flash:generateContent", Route{"Gemini_3.8-flash", false}},
      {"GET", "/v1beta/models/gemini-4-neon:generateContent", std::nullopt},
      {"post", "/v1beta/models/gemini-4-neon:generateContent", std::nullopt},
      {"POST", "/v1/models/gemini-4-neon:generateContent", std::nullopt},
      {"POST", "/v1beta/models/gemini-4-neon:countTokens", std::nullopt},
      {"POST", "/v1beta/models/gemini-4-neon:generateContent/", std::nullopt},
      {"POST", "/v1beta/models/:generateContent", std::nullopt},
      {"POST", "/v1beta/models/gemini 4:generateContent", std::nullopt},
      {"POST", "/v1beta/models/a/b:generateContent", std::nullopt},
      {"POST", "/v1beta/models/gemini-4-neon", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_route(c.method, c.path), c.route) << c.method << " " << c.path;
  }
}

TEST(WireTest, TheQueryKeyIsTheFirstPairNamedExactlyKeyTakenAsWritten) {
  EXPECT_EQ(query_value("alt=sse&key=abc%20d", "key"), "abc%20d");
  EXPECT_EQ(query_value("key=first&key=second", "key"), "first");
  EXPECT_EQ(query_value("keys=x&Key=y", "key"), std::nullopt);
  EXPECT_EQ(query_value("key", "key"), "");
  EXPECT_EQ(query_value("", "key"), std::nullopt);
  EXPECT_EQ(query_value("a=1&key=k=v", "key"), "k=v");
}

TEST(WireTest, ContentLengthIsDecimalWithAnOptionalPlusAndElseZero) {
  struct Case {
    std::optional<std::string_view> value;
    std::uint64_t length;
  };
  const Case cases[] = {
      {std::nullopt, 0},        {"12", 12},   {"+12", 12}, {"+", 0}, {"", 0}, {"-1", 0}, {"1 2", 0}, {"0x10", 0},
      {"18446744073709551615", 18446744073709551615ull},   {"18446744073709551616", 0},
      {"67108865", 67108865},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_length(c.value), c.length) << (c.value ? *c.value : "(none)");
  }
}

TEST(WireTest, KeysMatchOnlyWithTheSameLengthAndEveryByte) {
  EXPECT_TRUE(keys_equal("abcd", "abcd"));
  EXPECT_FALSE(keys_equal("abce", "abcd"));
  EXPECT_FALSE(keys_equal("Abcd", "abcd"));
  EXPECT_FALSE(keys_equal("abc", "abcd"));
  EXPECT_FALSE(keys_equal("abcde", "abcd"));
  EXPECT_FALSE(keys_equal("", "abcd"));
}

TEST(WireTest, TheHeadHasItsFixedLinesAndLeavesTheLengthOutOfAStream) {
  EXPECT_EQ(write_head(200, "application/json", 17),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(write_head(200, "text/event-stream", std::nullopt),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
  const std::pair<unsigned, std::string_view> reasons[] = {
      {400, "Bad Request"}, {401, "Unauthorized"},          {404, "Not Found"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Error"},     {418, "Error"},
  };
  for (const auto& [status, reason] : reasons) EXPECT_EQ(reason_phrase(status), reason) << status;
}

TEST(WireTest, TheErrorDocumentNamesResourceExhaustedOnlyFor429) {
  EXPECT_EQ(error_document(429, "Coding budget reached"),
            R"({"error":{"code":429,"message":"Coding budget reached","status":"RESOURCE_EXHAUSTED"}})");
  EXPECT_EQ(error_document(401, "Wrong or missing key"),
            R"({"error":{"code":401,"message":"Wrong or missing key","status":"FAILED_PRECONDITION"}})");
  EXPECT_EQ(error_document(500, "say \"hi\""),
            R"({"error":{"code":500,"message":"say \"hi\"","status":"FAILED_PRECONDITION"}})");
}

TEST(WireTest, CompleteEventsEndAtTheLastBlankLineOfEitherKind) {
  struct Case {
    std::string_view pending;
    std::size_t from;
    std::size_t complete;
  };
  const Case cases[] = {
      {"data: 1\n\n", 0, 9},
      {"data: 1\n\ndata: 2", 0, 9},
      {"data: 1\n\ndata: 2\n\n", 0, 18},
      {"data: 1\r\n\r\ndata: 2\r\n", 0, 11},
      {"data: 1\n", 0, 0},
      {"data: 1\r\n", 0, 0},
      // The blank line completes across the joint of two chunks.
      {"data: 1\n\n", 8, 9},
      {"data: 1\r\n\r\n", 10, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete_events(c.pending, c.from), c.complete) << c.pending;
  }
}

}  // namespace
}  // namespace zanvel::cloud_coding::wire
