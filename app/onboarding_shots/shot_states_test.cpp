#include "app/onboarding_shots/shot_states.h"

#include <gtest/gtest.h>

#include <set>

namespace zanvel::selftest::onboarding_shots {
namespace {

using nlohmann::ordered_json;

ordered_json page_state(const onboarding::OnboardingState& state) {
  return onboarding::state_json(state);
}

TEST(OnboardingShotStates, EveryStepShowsItselfInScreenshotModeWithAModelAndDriving) {
  for (const auto& planned : planned_steps()) {
    SCOPED_TRACE(std::string(planned.name));
    auto state = base_state(planned.name);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(onboarding::step_name(state->global_step()), planned.name);
    const auto json = page_state(*state);
    EXPECT_EQ(json["cleanCaptureMode"], true);
    EXPECT_EQ(json["showStepJumper"], false);
    EXPECT_EQ(json["canTalk"], true);
    EXPECT_EQ(json["canDrive"], true);
    EXPECT_EQ(json["completedTutorialSteps"], ordered_json::array());
    EXPECT_GT(stage_size(*state).width, 0);
  }
  EXPECT_EQ(base_state("MicCheck"), std::nullopt);
}

TEST(OnboardingShotStates, FinishedLooksCompleteTheirStepAndFillTheirPanel) {
  const auto mic = page_state(*completed_state("micCheck"));
  EXPECT_EQ(mic["completedTutorialSteps"], ordered_json::array({"micCheck"}));
  EXPECT_EQ(mic["micConfirmed"], true);
  ASSERT_EQ(mic["micLevelsHistory"].size(), 18u);
  EXPECT_FLOAT_EQ(mic["micLevelsHistory"][0].get<float>(), 0.15f);
  EXPECT_FLOAT_EQ(mic["micLevelsHistory"][17].get<float>(), 0.18f);

  const auto interview = page_state(*completed_state("zanvelInterview"));
  EXPECT_EQ(interview["interviewDone"], true);
  EXPECT_EQ(interview["interviewTranscript"],
            ordered_json::parse(R"([{"id":"line-1","fromZanvel":true,"text":"What are you working on these days?"},
                                    {"id":"line-2","fromZanvel":false,"text":"Building Zanvel for Linux and Windows."}])"));

  const auto speaker = page_state(*completed_state("speakerCheck"));
  EXPECT_EQ(speaker["speakerVolumePercent"], 50);
  EXPECT_EQ(speaker["speakerConfirmed"], true);
  EXPECT_EQ(page_state(*completed_state("voiceHello"))["voiceHelloReply"], "Nice to meet you!");
  EXPECT_EQ(page_state(*completed_state("finale"))["finaleDrawingShown"], true);
  EXPECT_EQ(page_state(*completed_state("dictation"))["completedTutorialSteps"], ordered_json::array({"dictation"}));

  EXPECT_EQ(completed_state("tourInvite"), std::nullopt);
  EXPECT_EQ(completed_state("skipWinBack"), std::nullopt);
}

TEST(OnboardingShotStates, EveryShotStateDiffersFromEveryOther) {
  std::set<std::string> seen;
  for (const auto& planned : planned_steps()) {
    EXPECT_TRUE(seen.insert(page_state(*base_state(planned.name)).dump()).second) << planned.name;
    if (planned.tutorial) {
      EXPECT_TRUE(seen.insert(page_state(*completed_state(planned.name)).dump()).second) << planned.name;
    }
  }
  EXPECT_EQ(seen.size(), kShotCount);
}

TEST(OnboardingShotStates, SizesTheWindowByTheStateStage) {
  EXPECT_EQ(stage_size(*base_state("pickLanguage")), (LogicalSize{496, 616}));
  EXPECT_EQ(stage_size(*base_state("notchPermissions")), (LogicalSize{536, 586}));
  EXPECT_EQ(stage_size(*base_state("skipWinBack")), (LogicalSize{556, 566}));
  EXPECT_EQ(stage_size(*base_state("completed")), (LogicalSize{516, 476}));
}

}  // namespace
}  // namespace zanvel::selftest::onboarding_shots
