#include "core/records/island.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json/record.h"

namespace zanvel::records {
namespace island_test {

struct KindPayload {
  std::optional<ChatKind> kind;
};
constexpr auto describe_json(json::Tag<KindPayload>) {
  return json::record("KindPayload", json::field("kind", &KindPayload::kind));
}

struct ModePayload {
  AskMode mode = AskMode::Direct;
};
constexpr auto describe_json(json::Tag<ModePayload>) {
  return json::record("ModePayload", json::field("mode", &ModePayload::mode));
}

}  // namespace island_test

namespace {

using island_test::KindPayload;
using island_test::ModePayload;

TEST(ChatKind, ReadsNamesNullAndMissing) {
  const struct {
    const char* text;
    std::optional<ChatKind> kind;
  } cases[] = {
      {R"({"kind":"casual"})", ChatKind::Casual},
      {R"({"kind":"complex"})", ChatKind::Complex},
      {R"({"kind":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"kind":{"complex":null}})", ChatKind::Complex},
  };
  for (const auto& c : cases) {
    const auto payload = json::read_record<KindPayload>(c.text);
    ASSERT_TRUE(payload.has_value()) << c.text << ": " << payload.error().to_string();
    EXPECT_EQ(payload->kind, c.kind) << c.text;
  }
  const auto refused = json::read_record<KindPayload>(R"({"kind":"Casual"})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "unknown variant `Casual`, expected `casual` or `complex` at line 1 column 16");
  EXPECT_EQ(json::write_record(KindPayload{}), R"({"kind":null})");
  EXPECT_EQ(json::write_record(KindPayload{ChatKind::Complex}), R"({"kind":"complex"})");
}

TEST(AskMode, IsRequiredAndCaseExact) {
  EXPECT_EQ(json::read_record<ModePayload>(R"({"mode":"askZanvel"})")->mode, AskMode::AskZanvel);
  EXPECT_EQ(json::read_record<ModePayload>(R"({"mode":"direct"})")->mode, AskMode::Direct);
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"mode":null})", "expected value at line 1 column 9"},
      {R"({})", "missing field `mode` at line 1 column 2"},
      {R"({"mode":"askzanvel"})", "unknown variant `askzanvel`, expected `direct` or `askZanvel` at line 1 column 19"},
  };
  for (const auto& c : refused) {
    const auto payload = json::read_record<ModePayload>(c.text);
    ASSERT_FALSE(payload.has_value()) << c.text;
    EXPECT_EQ(payload.error().to_string(), c.error);
  }
  const auto from_value = json::read_record<ModePayload>(nlohmann::ordered_json{{"mode", nullptr}});
  ASSERT_FALSE(from_value.has_value());
  EXPECT_EQ(from_value.error().to_string(), "invalid type: null, expected string or map");
}

TEST(IslandAction, NamesInDeclaredOrder) {
  EXPECT_EQ(json::write_record(IslandAction::Chat), R"("chat")");
  EXPECT_EQ(json::write_record(IslandAction::Dashboard), R"("dashboard")");
  EXPECT_EQ(json::read_record<IslandAction>(R"("dashboard")").value(), IslandAction::Dashboard);
  EXPECT_EQ(json::read_record<IslandAction>(R"("Chat")").error().message,
            "unknown variant `Chat`, expected `chat` or `dashboard`");
}

TEST(PromptAnswerPayload, BothFieldsRequiredInEitherForm) {
  const PromptAnswerPayload expected{{"Yes", "Later"}, "ok"};
  EXPECT_EQ(json::read_record<PromptAnswerPayload>(R"({"text":"ok","selected":["Yes","Later"]})").value(), expected);
  EXPECT_EQ(json::read_record<PromptAnswerPayload>(R"([["Yes","Later"],"ok"])").value(), expected);
  EXPECT_EQ(json::write_record(expected), R"({"selected":["Yes","Later"],"text":"ok"})");
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"selected":[]})", "missing field `text` at line 1 column 15"},
      {R"([[]])", "invalid length 1, expected struct PromptAnswerPayload with 2 elements at line 1 column 4"},
      {R"([[],"a","b"])", "trailing characters at line 1 column 8"},
      {R"({"selected":null,"text":""})", "invalid type: null, expected a sequence at line 1 column 16"},
  };
  for (const auto& c : refused) {
    const auto payload = json::read_record<PromptAnswerPayload>(c.text);
    ASSERT_FALSE(payload.has_value()) << c.text;
    EXPECT_EQ(payload.error().to_string(), c.error);
  }
}

TEST(PromptAnswers, LastRepeatWinsAndIdsComeOutBytewise) {
  const auto answers = json::read_record<PromptAnswers>(
      R"({"b":{"selected":[],"text":"1"},"é":{"selected":[],"text":"2"},"B":{"selected":[],"text":"3"},)"
      R"("ab":{"selected":["x"],"text":"4"},"b":{"selected":[],"text":"last"}})");
  ASSERT_TRUE(answers.has_value()) << answers.error().to_string();
  EXPECT_EQ(json::write_record(*answers),
            R"({"B":{"selected":[],"text":"3"},"ab":{"selected":["x"],"text":"4"},)"
            R"("b":{"selected":[],"text":"last"},"é":{"selected":[],"text":"2"}})");
  const auto parsed = json::parse_ordered(R"({"q":{"selected":["a"],"text":"t"}})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(json::read_record<PromptAnswers>(*parsed)->at("q"), (PromptAnswerPayload{{"a"}, "t"}));
}

}  // namespace
}  // namespace zanvel::records
