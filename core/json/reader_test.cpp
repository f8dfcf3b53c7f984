#include "core/json/reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace zanvel::json {
namespace {

struct ErrorCase {
  std::string text;
  std::string expected;
};

void expect_refused(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    const auto result = parse(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().to_string(), c.expected) << c.text;
    const auto ordered = parse_ordered(c.text);
    ASSERT_FALSE(ordered.has_value()) << c.text;
    EXPECT_EQ(ordered.error().to_string(), c.expected) << c.text;
    const auto sorted = parse_sorted(c.text);
    ASSERT_FALSE(sorted.has_value()) << c.text;
    EXPECT_EQ(sorted.error().to_string(), c.expected) << c.text;
  }
}

TEST(Reader, RefusesBadSyntax) {
  expect_refused({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1,", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "expected value at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"trux", "expected value at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
      {"{\n  \"a\": [1,\n  ]\n}", "expected value at line 3 column 3"},
      {"[\n", "EOF while parsing a list at line 2 column 0"}});
}

TEST(Reader, RefusesBadStrings) {
  expect_refused({
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "invalid unicode code point at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "invalid unicode code point at line 1 column 13"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\x01\"",
          "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"tab\there\"",
          "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"0123456789\x80\"", "invalid unicode code point at line 1 column 12"}});
}

TEST(Reader, RefusesBadNumbers) {
  expect_refused({
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e309]", "number out of range at line 1 column 7"}});
}

TEST(Reader, NumbersAreClassifiedByWhatFits) {
  using Type = nlohmann::ordered_json::value_t;
  const struct {
    const char* text;
    Type type;
  } cases[] = {
      {"0", Type::number_integer},
      {"-0", Type::number_integer},
      {"9223372036854775807", Type::number_integer},
      {"-9223372036854775808", Type::number_integer},
      {"9223372036854775808", Type::number_unsigned},
      {"18446744073709551615", Type::number_unsigned},
      {"18446744073709551616", Type::number_float},
      {"-9223372036854775809", Type::number_float},
      {"1.0", Type::number_float},
      {"1e2", Type::number_float},
      {"1E-2", Type::number_float},
  };
  for (const auto& c : cases) {
    const auto value = parse_ordered(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->type(), c.type) << c.text;
  }
  EXPECT_EQ(parse_ordered("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(parse_ordered("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
  EXPECT_DOUBLE_EQ(parse_ordered("18446744073709551616")->get<double>(), 18446744073709551616.0);
  EXPECT_EQ(parse_ordered("0.1")->get<double>(), 0.1);
  EXPECT_EQ(parse_ordered("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(parse_ordered("0.0000000000000000000000000000000001e-380")->get<double>(), 0.0);
}

TEST(Reader, DecodesEscapesAndKeepsUtf8) {
  const auto value = parse_ordered(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00", "é€😀", "\u0000"])");
  ASSERT_TRUE(value.has_value()) << value.error().to_string();
  EXPECT_EQ((*value)[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*value)[1], "é€");
  EXPECT_EQ((*value)[2], "😀");
  EXPECT_EQ((*value)[3], "é€😀");
  EXPECT_EQ((*value)[4].get<std::string>(), std::string(1, '\0'));
}

TEST(Reader, AcceptsSurroundingWhitespaceOnly) {
  for (const char* text : {" \t\r\n{\"a\" : [ 1 , 2 ] }\n\r\t ", "true", "null", "\"x\"", "-1.5e3"}) {
    EXPECT_TRUE(parse(text).has_value()) << text;
  }
  const auto refused = parse("1\v");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "trailing characters");
}

TEST(Reader, KeepsWrittenKeyOrder) {
  const auto value = parse_ordered(R"({"zeta":1,"alpha":{"y":2,"b":3},"mid":[]})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->dump(), R"({"zeta":1,"alpha":{"y":2,"b":3},"mid":[]})");
}

TEST(Reader, SortedParseOrdersKeysByBytes) {
  const auto value = parse_sorted(R"({"b":1,"a":{"é":1,"z":2},"B":3,"ab":4})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->dump(), R"({"B":3,"a":{"z":2,"é":1},"ab":4,"b":1})");
}

std::string numbered_object(int count, const std::string& tail) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + tail + "}";
}

TEST(Reader, DuplicateKeysRefusedOrLastKeptInPlace) {
  for (const int size : {2, 40}) {
    const std::string text = numbered_object(size, "\"key1\":\"last\"");
    const auto refused = parse(text);
    ASSERT_FALSE(refused.has_value()) << size;
    EXPECT_EQ(refused.error().message, "duplicate field `key1`");
    EXPECT_FALSE(parse_sorted(text).has_value());

    const auto kept = parse_ordered(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(kept.has_value()) << size;
    EXPECT_EQ(kept->size(), static_cast<std::size_t>(size));
    EXPECT_EQ(kept->begin().key(), "key0");
    EXPECT_EQ(std::next(kept->begin()).key(), "key1");
    EXPECT_EQ(std::next(kept->begin()).value(), "last");
    const auto sorted = parse_sorted(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(sorted.has_value());
    EXPECT_EQ((*sorted)["key1"], "last");
  }
}

// The last value may be a container whose own members sit above the first one's on the reader's
// member stack, with duplicates of its own; every tree keeps the same members.
TEST(Reader, EveryTreeKeepsTheSameLastValuesWhenDuplicatesNest) {
  const std::string large_inner = object_with_keys(20, "\"key3\":\"inner last\"");
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":{"x":1,"y":2},"b":0,"a":{"y":3,"y":4}})", R"({"a":{"y":4},"b":0})"},
      {R"({"a":[1,2],"a":"s","a":null})", R"({"a":null})"},
      {R"({"a":1,"a":[{"a":2,"a":[3]},{"a":4}]})", R"({"a":[{"a":[3]},{"a":4}]})"},
      {R"({"a":{},"a":{"a":{},"a":{"b":1}},"c":[]})", R"({"a":{"a":{"b":1}},"c":[]})"},
      {object_with_keys(30, "\"key7\":" + large_inner + ",\"key8\":[]"), ""},
  };
  for (const auto& [text, kept] : cases) {
    const auto ordered = parse_ordered(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(ordered.has_value()) << text;
    if (!kept.empty()) {
      EXPECT_EQ(ordered->dump(), kept) << text;
    }
    const auto sorted = parse_sorted(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(sorted.has_value()) << text;
    EXPECT_EQ(sorted->dump(), nlohmann::json::parse(ordered->dump()).dump()) << text;
    const auto tree = parse(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(tree.has_value()) << text;
    EXPECT_EQ(to_ordered_json(tree->root()).dump(), ordered->dump()) << text;
  }
  const auto large = parse_ordered(cases[4].first, {.duplicates = DuplicateKeys::KeepLast});
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->size(), 30u);
  const auto& inner = (*large)["key7"];
  ASSERT_EQ(inner.size(), 20u);
  EXPECT_EQ(std::next(inner.begin(), 3).key(), "key3");
  EXPECT_EQ(std::next(inner.begin(), 3).value(), "inner last");
  EXPECT_EQ((*large)["key8"], nlohmann::ordered_json::array());
}

TEST(Reader, LargeObjectsWithDistinctKeysRead) {
  const auto value = parse_ordered(numbered_object(300, "\"end\":true"));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), 301u);
  EXPECT_EQ((*value)["key299"], 299);
}

std::string nested(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += i % 2 ? "{\"k\":" : "[";
  for (std::size_t i = levels; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

TEST(Reader, DepthBudgetAccepts127AndRefuses128) {
  EXPECT_TRUE(parse(std::string(127, '[') + std::string(127, ']')).has_value());
  EXPECT_TRUE(parse(nested(127)).has_value());
  const auto refused = parse(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "recursion limit exceeded at line 1 column 128");
  EXPECT_FALSE(parse_sorted(nested(128)).has_value());
  EXPECT_TRUE(parse("[[[]]]", {.max_depth = 4}).has_value());
  EXPECT_FALSE(parse("[[[[]]]]", {.max_depth = 4}).has_value());
}

TEST(ReadError, PositionIsOptionalInText) {
  EXPECT_EQ((ReadError{"missing field `text`", std::nullopt}).to_string(), "missing field `text`");
  EXPECT_EQ((ReadError{"trailing characters", Position{2, 7}}).to_string(),
            "trailing characters at line 2 column 7");
}

}  // namespace
}  // namespace zanvel::json
