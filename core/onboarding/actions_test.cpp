#include "core/onboarding/actions.h"

#include <gtest/gtest.h>

#include "core/json/reader.h"

namespace zanvel::onboarding {
namespace {

std::expected<OnboardingAction, std::string> read(std::string_view text) {
  auto parsed = json::parse_ordered(text, {json::DuplicateKeys::KeepLast});
  EXPECT_TRUE(parsed.has_value()) << text;
  return read_action(*parsed);
}

const std::string kAllTags =
    "`advancePreSignIn`, `backPreSignIn`, `jump`, `setDock`, `pickDiscovery`, `pickAppLanguage`, "
    "`pickVoiceLanguage`, `pickAppearance`, `pickVoice`, `toggleSkill`, `optOutSubagents`, `chooseModelPath`, "
    "`advancePermission`, `startTour`, `advanceTutorial`, `backTutorial`, `enterTutorial`, `openSkipWinBack`, "
    "`dismissSkipWinBack`, `confirmSkipTour`, `skipOnboarding`, `replay`, `submitInterview`, `finishInterview`, "
    "`skipInterview`, `triggerTextMode`, `noteGesture`, `noteMicLevel`, `setSpeakerVolume`, `awaitVoiceHello`, "
    "`completeFinale`, `dismissOutOfTurn`, `close`";
const std::string kTourSteps =
    "`micCheck`, `speakerCheck`, `voiceHello`, `zanvelInterview`, `drawDemo`, `drawHologram`, `drawToAsk`, "
    "`zanvelDrive`, `textMode`, `emailDraft`, `dictation`, `editText`, `finale`";

TEST(OnboardingActionReader, RefusesWithTheReadersMessages) {
  struct Case {
    const char* json;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{}", "missing field `type`"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {"5", "invalid type: integer `5`, expected internally tagged enum OnboardingAction"},
      {R"("startTour")", "invalid type: string \"startTour\", expected internally tagged enum OnboardingAction"},
      {R"({"type":"StartTour"})", "unknown variant `StartTour`, expected one of " + kAllTags},
      {R"({"type":"jump"})", "missing field `step`"},
      {R"({"type":"enterTutorial","step":"completed"})", "unknown variant `completed`, expected one of " + kTourSteps},
      {R"({"type":"setSpeakerVolume","percent":50.0,"confirmed":false})",
       "invalid type: floating point `50.0`, expected u8"},
      {R"({"type":"setSpeakerVolume","percent":5e1,"confirmed":false})",
       "invalid type: floating point `50.0`, expected u8"},
      {R"({"type":"setSpeakerVolume","percent":256,"confirmed":false})", "invalid value: integer `256`, expected u8"},
      {R"({"type":"setSpeakerVolume","percent":-1,"confirmed":false})", "invalid value: integer `-1`, expected u8"},
      {R"({"type":"setSpeakerVolume","percent":true,"confirmed":2})", "invalid type: integer `2`, expected a boolean"},
      {R"({"type":"setSpeakerVolume"})", "missing field `percent`"},
      {R"({"type":"noteMicLevel","level":true})", "invalid type: boolean `true`, expected f32"},
      {R"({"type":"pickDiscovery","channel":"x"})", "missing field `detail`"},
      {R"({"type":"advancePermission","simulateGrant":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"pickVoice","voiceId":7})", "invalid type: integer `7`, expected a string"},
      {R"({"type":"jump","step":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":"jump","step":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":"jump","step":{"finale":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"type":"chooseModelPath","path":"Local"})",
       "unknown variant `Local`, expected one of `signIn`, `local`, `ownKey`"},
      {"[]", "missing field `type`"},
      {R"(["jump"])", "invalid length 0, expected struct variant OnboardingAction::Jump with 1 element"},
      {R"(["pickAppearance","a"])",
       "invalid length 1, expected struct variant OnboardingAction::PickAppearance with 2 elements"},
      {R"(["jump","finale","x"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["close",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["setSpeakerVolume",1,2,3])", "invalid length 3, expected 2 elements in sequence"},
      {R"([7])", "invalid type: integer `7`, expected variant identifier"},
      {R"(["nope"])", "unknown variant `nope`, expected one of " + kAllTags},
  };
  for (const Case& c : cases) {
    auto action = read(c.json);
    ASSERT_FALSE(action.has_value()) << c.json;
    EXPECT_EQ(action.error(), c.message) << c.json;
  }
}

TEST(OnboardingActionReader, ReadsEachForm) {
  auto start = read(R"({"type":"startTour","step":"whatever"})");
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(std::holds_alternative<action::StartTour>(*start));

  for (const char* text : {R"({"type":"jump","step":"finale"})", R"({"type":"jump","step":{"finale":null}})",
                           R"({"type":"jump","step":{"finale":{}}})", R"(["jump","finale"])"}) {
    auto jump = read(text);
    ASSERT_TRUE(jump.has_value()) << text << ": " << jump.error();
    EXPECT_EQ(std::get<action::Jump>(*jump).step, OnboardingStep::Finale) << text;
  }

  auto volume = read(R"({"confirmed":false,"type":"setSpeakerVolume","percent":50})");
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(std::get<action::SetSpeakerVolume>(*volume).percent, 50);

  auto level = read(R"({"type":"noteMicLevel","level":1})");
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(std::get<action::NoteMicLevel>(*level).level, 1.0f);
  auto huge = read(R"({"type":"noteMicLevel","level":-1e300})");
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(std::get<action::NoteMicLevel>(*huge).level, -std::numeric_limits<float>::infinity());

  auto appearance = read(R"({"type":"pickAppearance"})");
  ASSERT_TRUE(appearance.has_value());
  EXPECT_FALSE(std::get<action::PickAppearance>(*appearance).avatar.has_value());
  auto hello = read(R"({"type":"awaitVoiceHello","typed":null})");
  ASSERT_TRUE(hello.has_value());
  EXPECT_FALSE(std::get<action::AwaitVoiceHello>(*hello).typed.has_value());
  auto empty_voice = read(R"({"type":"pickVoice","voiceId":""})");
  ASSERT_TRUE(empty_voice.has_value());
  EXPECT_EQ(std::get<action::PickVoice>(*empty_voice).voiceId, "");
  auto array_optional = read(R"(["pickAppearance",null,"teal"])");
  ASSERT_TRUE(array_optional.has_value());
  EXPECT_EQ(std::get<action::PickAppearance>(*array_optional).color, "teal");
  auto last_wins = read(R"({"type":"pickVoice","voiceId":"a","voiceId":"Kore"})");
  ASSERT_TRUE(last_wins.has_value());
  EXPECT_EQ(std::get<action::PickVoice>(*last_wins).voiceId, "Kore");
  EXPECT_EQ(action_tag(*last_wins), "pickVoice");
}

}  // namespace
}  // namespace zanvel::onboarding
