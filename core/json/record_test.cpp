#include "core/json/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/json/writer.h"

namespace zanvel::json {
namespace record_test {

enum class Permission { Microphone, Accessibility, ScreenRecording };
constexpr auto describe_json(Tag<Permission>) {
  return choices<Permission>("microphone", "accessibility", "screenRecording");
}

struct Answer {
  std::vector<std::string> selected;
  std::string text;
  std::optional<std::uint8_t> rating;
  friend bool operator==(const Answer&, const Answer&) = default;
};
constexpr auto describe_json(Tag<Answer>) {
  return record("Answer", field("selected", &Answer::selected), field("text", &Answer::text),
                field("rating", &Answer::rating));
}

struct Everything {
  bool on = false;
  std::int16_t offset = 0;
  std::uint64_t big = 0;
  double ratio = 0;
  float gain = 0;
  std::optional<std::string> note;
  std::set<Permission> granted;
  std::optional<Permission> last;
  std::map<std::string, Answer> answers;
  nlohmann::ordered_json extra;
};
constexpr auto describe_json(Tag<Everything>) {
  return record("Everything", field("on", &Everything::on), field("offset", &Everything::offset),
                field("big", &Everything::big), field("ratio", &Everything::ratio),
                field("gain", &Everything::gain), field("note", &Everything::note),
                field("granted", &Everything::granted), field("last", &Everything::last),
                field("answers", &Everything::answers), field("extra", &Everything::extra));
}

struct Jump {
  std::uint32_t step = 0;
  std::optional<Permission> focus;
};
constexpr auto describe_json(Tag<Jump>) {
  return record("Jump", field("step", &Jump::step), field("focus", &Jump::focus));
}

struct Finish {};
constexpr auto describe_json(Tag<Finish>) { return record<Finish>("Finish"); }

struct Action : std::variant<Jump, Finish> {
  using variant::variant;
};
constexpr auto describe_json(Tag<Action>) {
  return family<Action>("OnboardingAction", "type", alternative<Jump>("jump"), alternative<Finish>("finish"));
}

struct Wrapper {
  Action action;
  std::vector<Answer> answers;
};
constexpr auto describe_json(Tag<Wrapper>) {
  return record("Wrapper", field("action", &Wrapper::action), field("answers", &Wrapper::answers));
}

}  // namespace record_test

namespace {

using namespace record_test;
using nlohmann::ordered_json;
using AnswerMap = std::map<std::string, Answer>;

template <class T>
std::string text_error(std::string_view text) {
  const auto result = read_record<T>(text);
  if (result.has_value()) return "read";
  return result.error().to_string();
}

template <class T>
std::string value_error(const ordered_json& value) {
  const auto result = read_record<T>(value);
  if (result.has_value()) return "read";
  return result.error().to_string();
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(Record, RefusesMalformedRecordsWithPositions) {
  const Case cases[] = {
      {R"({"selected":[],"text":"a","text":"b"})", "duplicate field `text` at line 1 column 32"},
      {R"({"selected":[]})", "missing field `text` at line 1 column 15"},
      {R"({"text":"a"})", "missing field `selected` at line 1 column 12"},
      {R"({"selected":[],"text":5})", "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"selected":"x","text":"a"})", "invalid type: string \"x\", expected a sequence at line 1 column 15"},
      {R"({"selected":{},"text":"a"})", "invalid type: map, expected a sequence at line 1 column 13"},
      {R"({"selected":[1],"text":"a"})", "invalid type: integer `1`, expected a string at line 1 column 14"},
      {R"({"selected":[],"text":"a","rating":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 38"},
      {R"({"selected":[],"text":null})", "invalid type: null, expected a string at line 1 column 26"},
      {"[[]]", "invalid length 1, expected struct Answer with 3 elements at line 1 column 4"},
      {R"([[],"a",null,1])", "trailing characters at line 1 column 13"},
      {R"({"selected":[],"text":"a"} x)", "trailing characters at line 1 column 28"},
      {"5", "invalid type: integer `5`, expected struct Answer at line 1 column 1"},
      {R"("a")", "invalid type: string \"a\", expected struct Answer at line 1 column 3"},
      {R"({"selected":[],"text":"a",})", "key must be a string at line 1 column 27"},
      {R"({"selected":[] "text":"a"})", "expected `,` or `}` at line 1 column 16"},
      {R"({"selected":[],"text":"a")", "EOF while parsing an object at line 1 column 25"},
      {"{\n  \"selected\": [],\n  \"text\": \"a\",\n  \"rating\": -1\n}",
       "invalid value: integer `-1`, expected u8 at line 4 column 14"},
      {R"({"selected":[],"text":"a","other":[1,}]})", "expected value at line 1 column 38"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Answer>(c.text), c.expected) << c.text;
}

TEST(Record, ReadsObjectAndArrayFormsAlike) {
  const Answer expected{{"a", "b"}, "words", std::nullopt};
  for (const char* text : {R"({"selected":["a","b"],"text":"words"})",
                           R"({"text":"words","rating":null,"selected":["a","b"]})",
                           R"({"extra":{"deep":[{"x":1}],"n":null},"selected":["a","b"],"text":"words","z":[]})",
                           R"([["a","b"],"words",null])",
                           " \r\n\t{\"selected\":[\"a\",\"b\"],\"text\":\"words\"} \n"}) {
    const auto answer = read_record<Answer>(text);
    ASSERT_TRUE(answer.has_value()) << text << ": " << answer.error().to_string();
    EXPECT_EQ(*answer, expected) << text;
    const auto parsed = parse_ordered(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(read_record<Answer>(*parsed).value(), expected) << text;
  }
  EXPECT_EQ(read_record<Answer>(R"([[],"x",7])")->rating, std::optional<std::uint8_t>(7));
}

TEST(Record, ValueFormSharesTheRulesWithoutPositions) {
  const struct {
    ordered_json value;
    std::string expected;
  } cases[] = {
      {{{"selected", ordered_json::array()}}, "missing field `text`"},
      {{{"selected", ordered_json::array()}, {"text", 1.5}}, "invalid type: floating point `1.5`, expected a string"},
      {{{"selected", ordered_json::array()}, {"text", "a"}, {"rating", 300}},
       "invalid value: integer `300`, expected u8"},
      {ordered_json::array({ordered_json::array()}), "invalid length 1, expected struct Answer with 3 elements"},
      {ordered_json::array({ordered_json::array(), "a", nullptr, 1}), "trailing characters"},
      {true, "invalid type: boolean `true`, expected struct Answer"},
      {nullptr, "invalid type: null, expected struct Answer"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Answer>(c.value), c.expected) << c.value.dump();
  const nlohmann::json sorted = {{"text", "t"}, {"selected", {"s"}}};
  EXPECT_EQ(read_record<Answer>(sorted).value(), (Answer{{"s"}, "t", std::nullopt}));
}

TEST(Record, IntegersAreCheckedAgainstWidthAndSign) {
  const Case u8_cases[] = {
      {"255", "read"},
      {"0", "read"},
      {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"1.5", "invalid type: floating point `1.5`, expected u8 at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected u8 at line 1 column 3"},
      {"2.0", "invalid type: floating point `2.0`, expected u8 at line 1 column 3"},
      {"\"a\"", "invalid type: string \"a\", expected u8 at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected u8 at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected u8 at line 1 column 1"},
  };
  for (const auto& c : u8_cases) EXPECT_EQ(text_error<std::uint8_t>(c.text), c.expected) << c.text;
  EXPECT_EQ(read_record<std::uint8_t>("255").value(), 255);
  EXPECT_EQ(text_error<std::int8_t>("-128"), "read");
  EXPECT_EQ(text_error<std::int8_t>("128"), "invalid value: integer `128`, expected i8 at line 1 column 3");
  EXPECT_EQ(text_error<std::int16_t>("-32769"), "invalid value: integer `-32769`, expected i16 at line 1 column 6");
  EXPECT_EQ(text_error<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(read_record<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
  EXPECT_EQ(read_record<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(text_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(value_error<std::uint8_t>(ordered_json(256)), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(value_error<std::uint8_t>(ordered_json(-1)), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(value_error<std::uint8_t>(ordered_json(1.0)), "invalid type: floating point `1.0`, expected u8");
  EXPECT_EQ(read_record<std::uint8_t>(nlohmann::json::parse("200")).value(), 200);
}

TEST(Record, FloatsReadAnyNumberAndWriteShortest) {
  EXPECT_EQ(read_record<double>("2").value(), 2.0);
  EXPECT_EQ(read_record<double>("-0.25e1").value(), -2.5);
  EXPECT_EQ(read_record<float>("0.1").value(), 0.1f);
  EXPECT_EQ(text_error<double>("\"1\""), "invalid type: string \"1\", expected f64 at line 1 column 3");
  EXPECT_EQ(write_record(2.0), "2.0");
  EXPECT_EQ(write_record(0.1f), "0.1");
  EXPECT_EQ(write_record(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(write_record(-std::numeric_limits<float>::infinity()), "null");
}

TEST(Record, ChoicesReadFromNamesAndSingleKeyObjects) {
  const Case text_cases[] = {
      {R"("microphone")", "read"},
      {R"({"accessibility":null})", "read"},
      {R"( { "accessibility" : null } )", "read"},
      {R"("Microphone")",
       "unknown variant `Microphone`, expected one of `microphone`, `accessibility`, `screenRecording` at line 1 "
       "column 12"},
      {R"({"nope":null})",
       "unknown variant `nope`, expected one of `microphone`, `accessibility`, `screenRecording` at line 1 column 7"},
      {R"({"microphone":null,"accessibility":null})", "expected value at line 1 column 19"},
      {R"({"microphone":1})", "invalid type: integer `1`, expected unit at line 1 column 15"},
      {"{}", "expected value at line 1 column 2"},
      {"null", "expected value at line 1 column 1"},
      {"1", "expected value at line 1 column 1"},
      {"[\"microphone\"]", "expected value at line 1 column 1"},
  };
  for (const auto& c : text_cases) EXPECT_EQ(text_error<Permission>(c.text), c.expected) << c.text;
  EXPECT_EQ(read_record<Permission>(R"({"screenRecording":null})").value(), Permission::ScreenRecording);

  const struct {
    ordered_json value;
    std::string expected;
  } value_cases[] = {
      {"accessibility", "read"},
      {{{"microphone", nullptr}}, "read"},
      {{{"microphone", nullptr}, {"accessibility", nullptr}}, "invalid value: map, expected map with a single key"},
      {ordered_json::object(), "invalid value: map, expected map with a single key"},
      {{{"microphone", true}}, "invalid type: boolean `true`, expected unit"},
      {nullptr, "invalid type: null, expected string or map"},
      {7, "invalid type: integer `7`, expected string or map"},
      {"camera", "unknown variant `camera`, expected one of `microphone`, `accessibility`, `screenRecording`"},
  };
  for (const auto& c : value_cases) EXPECT_EQ(value_error<Permission>(c.value), c.expected) << c.value.dump();
  EXPECT_EQ(write_record(Permission::ScreenRecording), R"("screenRecording")");
}

TEST(Record, WritesFieldsInOrderWithAbsentAsNull) {
  Everything value;
  value.on = true;
  value.offset = -3;
  value.big = UINT64_MAX;
  value.ratio = 2;
  value.gain = std::numeric_limits<float>::quiet_NaN();
  value.granted = {Permission::ScreenRecording, Permission::Accessibility, Permission::Microphone};
  value.answers = {{"b", Answer{{"x"}, "t\n", 9}}, {"a", Answer{}}};
  value.extra = ordered_json::parse(R"({"z":1,"a":[true]})");
  const std::string expected =
      R"({"on":true,"offset":-3,"big":18446744073709551615,"ratio":2.0,"gain":null,"note":null,)"
      R"("granted":["microphone","accessibility","screenRecording"],"last":null,)"
      R"("answers":{"a":{"selected":[],"text":"","rating":null},"b":{"selected":["x"],"text":"t\n","rating":9}},)"
      R"("extra":{"z":1,"a":[true]}})";
  EXPECT_EQ(write_record(value), expected);
  EXPECT_EQ(write_compact(to_json(value)), expected);
  EXPECT_EQ(text_error<Everything>(expected), "invalid type: null, expected f32 at line 1 column 73");

  value.gain = 0.5f;
  value.note = "n";
  value.last = Permission::Accessibility;
  const auto back = read_record<Everything>(write_record(value));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(write_record(*back), write_record(value));
  EXPECT_EQ(back->granted, value.granted);
  EXPECT_EQ(back->answers, value.answers);
  EXPECT_EQ(back->extra, value.extra);
  EXPECT_EQ(back->last, Permission::Accessibility);
}

TEST(Record, SetsAndMapsOnRead) {
  const auto granted = read_record<std::set<Permission>>(R"(["accessibility","microphone","accessibility"])");
  ASSERT_TRUE(granted.has_value());
  EXPECT_EQ(write_record(*granted), R"(["microphone","accessibility"])");

  const auto answers = read_record<AnswerMap>(
      R"({"q2":{"selected":[],"text":"first"},"q10":{"selected":["a"],"text":"x"},"q2":{"selected":[],"text":"last"}})");
  ASSERT_TRUE(answers.has_value()) << answers.error().to_string();
  ASSERT_EQ(answers->size(), 2u);
  EXPECT_EQ(answers->begin()->first, "q10");
  EXPECT_EQ(answers->at("q2").text, "last");
  EXPECT_EQ(text_error<AnswerMap>(R"({"q":{"text":"x"}})"),
            "missing field `selected` at line 1 column 17");
  EXPECT_EQ(text_error<AnswerMap>("[]"),
            "invalid type: sequence, expected a map at line 1 column 1");
}

TEST(Record, FamiliesFindTheirTagAnywhere) {
  const Case cases[] = {
      {R"({"type":"jump","step":3})", "read"},
      {R"({"step":3,"unknown":{"a":[1]},"type":"jump"})", "read"},
      {R"({"type":"finish","step":"ignored"})", "read"},
      {R"({"step":3})", "missing field `type` at line 1 column 10"},
      {R"({"type":"leap"})", "unknown variant `leap`, expected `jump` or `finish` at line 1 column 15"},
      {R"({"type":"jump"})", "missing field `step` at line 1 column 15"},
      {R"({"type":"jump","step":-2})", "invalid value: integer `-2`, expected u32 at line 1 column 25"},
      {R"({"type":"jump","step":1,"focus":"ear"})",
       "unknown variant `ear`, expected one of `microphone`, `accessibility`, `screenRecording` at line 1 column 38"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 10"},
      {R"({"type":"jump","type":"finish"})", "duplicate field `type` at line 1 column 21"},
      {R"(["jump",3])", "invalid type: sequence, expected internally tagged enum OnboardingAction at line 1 column 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Action>(c.text), c.expected) << c.text;

  const auto jump = read_record<Action>(R"({"focus":{"microphone":null},"step":4,"type":"jump"})");
  ASSERT_TRUE(jump.has_value());
  ASSERT_TRUE(std::holds_alternative<Jump>(*jump));
  EXPECT_EQ(std::get<Jump>(*jump).step, 4u);
  EXPECT_EQ(std::get<Jump>(*jump).focus, Permission::Microphone);
  EXPECT_EQ(write_record(*jump), R"({"type":"jump","step":4,"focus":"microphone"})");
  EXPECT_EQ(to_json(*jump).dump(), R"({"type":"jump","step":4,"focus":"microphone"})");
  EXPECT_EQ(write_record(Action{Finish{}}), R"({"type":"finish"})");
  EXPECT_EQ(value_error<Action>(ordered_json{{"type", "jump"}, {"step", "x"}}),
            "invalid type: string \"x\", expected u32");
  EXPECT_EQ(value_error<Action>(ordered_json{{"type", "jump"}, {"step", 1}}), "read");
}

TEST(Record, FamiliesNestInsideRecords) {
  const auto wrapper = read_record<Wrapper>(R"({"answers":[["a"],"b",null]],"action":{"type":"finish"}})");
  ASSERT_FALSE(wrapper.has_value());
  const auto good = read_record<Wrapper>(R"({"answers":[[["a"],"b",null]],"action":{"type":"finish"}})");
  ASSERT_TRUE(good.has_value()) << good.error().to_string();
  EXPECT_TRUE(std::holds_alternative<Finish>(good->action));
  EXPECT_EQ(good->answers.at(0), (Answer{{"a"}, "b", std::nullopt}));
  EXPECT_EQ(text_error<Wrapper>(R"({"answers":[],"action":{"type":"jump"}})"),
            "missing field `step` at line 1 column 38");
}

std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(Record, DepthBudgetCountsTheRecordItself) {
  EXPECT_EQ(text_error<ordered_json>(nested_arrays(127)), "read");
  EXPECT_EQ(text_error<ordered_json>(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");
  const std::string prefix = R"({"selected":[],"text":"","skipped":)";
  EXPECT_EQ(text_error<Answer>(prefix + nested_arrays(126) + "}"), "read");
  EXPECT_EQ(text_error<Answer>(prefix + nested_arrays(127) + "}"),
            "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 127));
}

}  // namespace
}  // namespace zanvel::json
