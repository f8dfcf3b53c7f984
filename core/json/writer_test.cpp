#include "core/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/append.h"
#include "core/json/reader.h"

namespace zanvel::json {
namespace {

using nlohmann::ordered_json;

TEST(WriteCompact, EscapesOnlyQuotesBackslashesAndControls) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"é€😀 日本", "\"é€😀 日本\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xe2\x82", "\"\xEF\xBF\xBD\""},
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(write_compact(ordered_json(c.text)), c.written) << c.text;
}

TEST(WriteCompact, NumbersInShortestReadableForm) {
  const struct {
    ordered_json value;
    std::string written;
  } cases[] = {
      {2.0, "2.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::int64_t{-42}, "-42"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_compact(c.value), c.written) << c.written;
  for (const double value : {0.1, 1.0 / 3.0, 123456.789, 1e-7, 6.02214076e23}) {
    EXPECT_EQ(parse_ordered(write_compact(ordered_json(value)))->get<double>(), value);
  }
}

// A float is written in its own shortest form, not that of the double it widens to.
TEST(AppendFloat, ShortestFormOfTheFloatItself) {
  const struct {
    float value;
    std::string written;
  } cases[] = {
      {0.1f, "0.1"},
      {2.0f, "2.0"},
      {-0.0f, "-0.0"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    append_float(out, c.value);
    EXPECT_EQ(out, "[" + c.written) << c.written;
  }
}

TEST(WriteCompact, KeepsKeyOrderWithoutWhitespace) {
  const ordered_json value = {{"z", {1, true, nullptr}}, {"a", {{"b", "c"}}}, {"e", ordered_json::object()}};
  EXPECT_EQ(write_compact(value), R"({"z":[1,true,null],"a":{"b":"c"},"e":{}})");
  const nlohmann::json sorted = {{"z", 1}, {"a", 2.5}};
  EXPECT_EQ(write_compact(sorted), R"({"a":2.5,"z":1})");
}

TEST(WritePretty, TwoSpacesOneMemberPerLineNoFinalNewline) {
  const ordered_json value = {{"b", ordered_json::array()},
                              {"a", ordered_json::object()},
                              {"list", {1, 2.0, {{"name", "é\n"}}}},
                              {"nan", std::numeric_limits<double>::quiet_NaN()}};
  EXPECT_EQ(write_pretty(value),
            "{\n"
            "  \"b\": [],\n"
            "  \"a\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2.0,\n"
            "    {\n"
            "      \"name\": \"é\\n\"\n"
            "    }\n"
            "  ],\n"
            "  \"nan\": null\n"
            "}");
  EXPECT_EQ(write_pretty(nlohmann::json{{"y", "\x1f"}, {"x", "a\xff"}}),
            "{\n  \"x\": \"a\xEF\xBF\xBD\",\n  \"y\": \"\\u001f\"\n}");
  EXPECT_EQ(write_pretty(ordered_json::object()), "{}");
}

TEST(Writers, ReadBackWhatTheyWrite) {
  const auto original = parse_ordered(R"({"k":["é","\u0001",{"n":-1,"u":18446744073709551615,"f":0.25}],"t":false})");
  ASSERT_TRUE(original.has_value());
  EXPECT_EQ(*parse_ordered(write_compact(*original)), *original);
  EXPECT_EQ(*parse_ordered(write_pretty(*original)), *original);
}

}  // namespace
}  // namespace zanvel::json
