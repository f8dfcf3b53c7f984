#include "core/onboarding/state.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/json/reader.h"

namespace zanvel::onboarding {
namespace {

nlohmann::ordered_json written(const OnboardingState& state) {
  auto parsed = json::parse_ordered(write_state(state));
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : nlohmann::ordered_json();
}

TEST(OnboardingStateJson, DefaultHasItsKeysInOrder) {
  const std::vector<std::string> keys = {
      "stage", "addedToDock", "dockFailure", "pickedDiscoveryChannel", "otherDiscoveryDetail", "pickedAppLanguageCode",
      "pickedVoiceLanguageCode", "pickedEyeAvatar", "pickedEyeColor", "hatchCompleted", "pickedVoiceId",
      "selectedSkillIds", "unavailableSkillIds", "zanvelChatInstalled", "zanvelChatOptedOut", "vekInstalled",
      "chatAppInstallable", "subagentsInstalling", "subagentsStatus", "isSignedIn", "signedInFirstName", "signInError", "signInUnavailable",
      "waitingForModel", "notchCardPhase", "activePermissionStep", "grantedPermissions", "showPermissionGuide",
      "guideDragCompleted", "tourMusicMuted", "completedTutorialSteps", "furthestTutorialStepIndex",
      "showSkipWinBack", "skippedTour", "outOfTurnNotice", "tourFailure", "micLevel", "micLevelsHistory", "micConfirmed",
      "selectedMicName", "availableMicNames", "microphoneMissing", "speakerVolumePercent", "speakerConfirmed", "voiceHelloState",
      "voiceHelloUseTyping", "voiceHelloReply", "interviewTranscript", "interviewUseTyping", "interviewDone",
      "emailDraftText", "dictationText", "editText", "finaleDrawingShown", "cleanCaptureMode", "showStepJumper",
      "canTalk", "canDrive"};
  const auto state = written(OnboardingState{});
  std::vector<std::string> found;
  for (auto it = state.begin(); it != state.end(); ++it) found.push_back(it.key());
  EXPECT_EQ(found, keys);
  EXPECT_EQ(state["stage"].dump(), R"({"kind":"preSignIn","step":"whatIsZanvel"})");
  EXPECT_TRUE(state["pickedDiscoveryChannel"].is_null());
  EXPECT_EQ(state["interviewUseTyping"], true);
  EXPECT_EQ(state["editText"], "hey can u send me the goat pics");
  EXPECT_EQ(state["availableMicNames"].dump(), R"(["System Default"])");
  EXPECT_EQ(state["selectedSkillIds"].dump(),
            R"(["apple-notes","apple-reminders","claude-code","excalidraw","github-pr-workflow","google-workspace","imessage","linear","notion","ocr-and-documents","spotify"])");
}

TEST(OnboardingStateJson, LevelsKeepTheirShortestFormAndNonFiniteIsNull) {
  OnboardingState state;
  const std::string text = write_state(state);
  EXPECT_NE(text.find(R"("micLevelsHistory":[0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08,0.08])"),
            std::string::npos);
  EXPECT_EQ(state_json(state)["micLevelsHistory"][0].dump(), "0.08");
  state.micLevel = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(written(state)["micLevel"].is_null());
}

TEST(OnboardingStateJson, StagesSetsAndOptionals) {
  OnboardingState state;
  struct Case {
    Stage stage;
    std::string json;
  };
  for (const Case& c : std::vector<Case>{
           {Stage::of(StageKind::NotchPermissions), R"({"kind":"notchPermissions"})"},
           {Stage::of(StageKind::TourInvite), R"({"kind":"tourInvite"})"},
           {Stage::of(StageKind::Completed), R"({"kind":"completed"})"},
           {Stage::tutorial(TutorialStep::ZanvelDrive), R"({"kind":"tutorial","step":"zanvelDrive"})"},
       }) {
    state.stage = c.stage;
    EXPECT_EQ(written(state)["stage"].dump(), c.json);
  }
  state.completedTutorialSteps = {TutorialStep::Finale, TutorialStep::MicCheck, TutorialStep::Finale};
  state.waitingForModel = ModelPath::OwnKey;
  const auto json = written(state);
  EXPECT_EQ(json["completedTutorialSteps"].dump(), R"(["micCheck","finale"])");
  EXPECT_EQ(json["waitingForModel"], "ownKey");
  EXPECT_EQ(write_tutorial_step(TutorialStep::EditText), R"("editText")");
}

TEST(OnboardingStateJson, ReadsBackWhatItWrites) {
  OnboardingState state;
  state.stage = Stage::tutorial(TutorialStep::Dictation);
  state.grantedPermissions = {OnboardingPermission::Accessibility};
  state.interviewTranscript = {{"line-1", true, "hi \"there\""}};
  state.micLevel = 0.3f;
  auto read = json::read_record<OnboardingState>(write_state(state));
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(write_state(*read), write_state(state));
}

TEST(OnboardingStateReset, KeepsAvailabilityAndCapabilities) {
  OnboardingState state;
  state.unavailableSkillIds = {"imessage"};
  state.canTalk = true;
  state.canDrive = true;
  state.chatAppInstallable = false;
  state.microphoneMissing = true;
  state.signInUnavailable = "no cloud";
  state.stage = Stage::tutorial(TutorialStep::Finale);
  state.push_line("one");
  state.push_line("two");
  state.loudLevelCount = 9;
  state.reset();
  EXPECT_EQ(state.unavailableSkillIds, std::set<std::string>{"imessage"});
  EXPECT_TRUE(state.canTalk);
  EXPECT_TRUE(state.canDrive);
  EXPECT_FALSE(state.chatAppInstallable);
  EXPECT_TRUE(state.microphoneMissing);
  EXPECT_EQ(state.signInUnavailable, "no cloud");
  EXPECT_EQ(state.stage, Stage::pre_sign_in(PreSignInStep::WhatIsZanvel));
  EXPECT_TRUE(state.interviewTranscript.empty());
  EXPECT_EQ(state.loudLevelCount, 0u);
  state.stage = Stage::tutorial(TutorialStep::ZanvelInterview);
  state.push_line("again");
  EXPECT_EQ(state.interviewTranscript.at(0).id, "line-1");
}

TEST(OnboardingMachine, AdvanceWalksThePreSignInStepsThenEntersTheCard) {
  OnboardingState state;
  state.waitingForModel = ModelPath::Local;
  state.notchCardPhase = NotchCardPhase::Ready;
  for (std::uint8_t step = 1; step <= 10; ++step) {
    EXPECT_EQ(state.hatchCompleted, step > 7) << int(step);
    (void)state.advance();
    EXPECT_EQ(state.stage, Stage::pre_sign_in(static_cast<PreSignInStep>(step)));
  }
  EXPECT_EQ(state.advance(), AdvanceEffect(AdvanceNothing{}));
  EXPECT_EQ(state.stage, Stage::of(StageKind::NotchPermissions));
  EXPECT_TRUE(state.isSignedIn);
  EXPECT_EQ(state.notchCardPhase, NotchCardPhase::PermissionIntro);
  EXPECT_FALSE(state.waitingForModel.has_value());
  for (Stage stage : {Stage::of(StageKind::NotchPermissions), Stage::of(StageKind::TourInvite),
                      Stage::tutorial(TutorialStep::MicCheck), Stage::of(StageKind::Completed)}) {
    state.stage = stage;
    EXPECT_EQ(state.advance(), AdvanceEffect(AdvanceNothing{}));
    EXPECT_EQ(state.stage, stage);
  }
}

TEST(OnboardingMachine, AdvanceEffects) {
  struct Case {
    const char* name;
    PreSignInStep at;
    std::function<void(OnboardingState&)> set;
    AdvanceEffect effect;
  };
  const std::vector<Case> cases = {
      {"other with a padded detail", PreSignInStep::WhereHeardAbout,
       [](OnboardingState& s) { s.pickedDiscoveryChannel = "other", s.otherDiscoveryDetail = "  Hacker News \t"; },
       AdvanceDiscovery{"other", "Hacker News"}},
      {"Other is not other", PreSignInStep::WhereHeardAbout,
       [](OnboardingState& s) { s.pickedDiscoveryChannel = "Other", s.otherDiscoveryDetail = "x"; },
       AdvanceDiscovery{"Other", std::nullopt}},
      {"blank detail", PreSignInStep::WhereHeardAbout,
       [](OnboardingState& s) { s.pickedDiscoveryChannel = "other", s.otherDiscoveryDetail = "   "; },
       AdvanceDiscovery{"other", std::nullopt}},
      {"no channel", PreSignInStep::WhereHeardAbout, [](OnboardingState&) {}, AdvanceNothing{}},
      {"skills minus unavailable", PreSignInStep::SkillSelection,
       [](OnboardingState& s) {
         s.selectedSkillIds = {"spotify", "apple-notes", "notion"};
         s.unavailableSkillIds = {"notion"};
       },
       AdvanceSelectedSkills{{"apple-notes", "spotify"}}},
      {"every skill unavailable", PreSignInStep::SkillSelection,
       [](OnboardingState& s) { s.unavailableSkillIds = s.selectedSkillIds; }, AdvanceSelectedSkills{}},
      {"default subagents installs", PreSignInStep::Subagents, [](OnboardingState&) {}, AdvanceInstallSubagents{}},
      {"both installed", PreSignInStep::Subagents,
       [](OnboardingState& s) { s.zanvelChatInstalled = s.vekInstalled = true; }, AdvanceNothing{}},
      {"only the chat app installed", PreSignInStep::Subagents,
       [](OnboardingState& s) { s.zanvelChatInstalled = true; }, AdvanceInstallSubagents{}},
      {"opted out", PreSignInStep::Subagents, [](OnboardingState& s) { s.zanvelChatOptedOut = true; },
       AdvanceNothing{}},
      {"install running", PreSignInStep::Subagents, [](OnboardingState& s) { s.subagentsInstalling = true; },
       AdvanceNothing{}},
      {"no store to install from", PreSignInStep::Subagents, [](OnboardingState& s) { s.chatAppInstallable = false; },
       AdvanceNothing{}},
  };
  for (const Case& c : cases) {
    OnboardingState state;
    state.stage = Stage::pre_sign_in(c.at);
    c.set(state);
    EXPECT_EQ(state.advance(), c.effect) << c.name;
    EXPECT_EQ(state.stage.step, static_cast<std::uint8_t>(c.at) + 1) << c.name;
  }
}

TEST(OnboardingMachine, JumpsMapEveryStepAndReadBack) {
  OnboardingState state;
  for (std::uint8_t i = 0; i < kOnboardingStepNames.size(); ++i) {
    const auto step = static_cast<OnboardingStep>(i);
    state.jump_to_step(step);
    EXPECT_EQ(state.global_step(), step) << step_name(step);
    EXPECT_EQ(step_from_name(step_name(step)), step);
  }
  EXPECT_FALSE(step_from_name("MicCheck").has_value());

  OnboardingState low;
  low.jump_to_step(OnboardingStep::SkipWinBack);
  EXPECT_EQ(low.furthestTutorialStepIndex, 2u);
  EXPECT_EQ(low.stage, Stage::tutorial(TutorialStep::VoiceHello));
  EXPECT_TRUE(low.showSkipWinBack);
  OnboardingState high;
  high.furthestTutorialStepIndex = 9;
  high.jump_to_step(OnboardingStep::SkipWinBack);
  EXPECT_EQ(high.furthestTutorialStepIndex, 9u);
  high.jump_to_step(OnboardingStep::DrawDemo);
  EXPECT_EQ(high.furthestTutorialStepIndex, 9u);

  OnboardingState interview;
  interview.interviewPairsTaken = true;
  interview.jump_to_step(OnboardingStep::ZanvelInterview);
  EXPECT_FALSE(interview.interviewPairsTaken);
}

TEST(OnboardingMachine, TourOrderAndPracticeActions) {
  EXPECT_EQ(tutorial_steps(true).size(), 13u);
  const auto without = tutorial_steps(false);
  ASSERT_EQ(without.size(), 12u);
  EXPECT_EQ(without[6], TutorialStep::DrawToAsk);
  EXPECT_EQ(without[7], TutorialStep::TextMode);

  OnboardingState state;
  state.stage = Stage::tutorial(TutorialStep::DrawHologram);
  state.outOfTurnNotice = "old";
  EXPECT_TRUE(tour::complete_action(state, "draw"));
  EXPECT_TRUE(state.completedTutorialSteps.contains(TutorialStep::DrawHologram));
  EXPECT_FALSE(state.outOfTurnNotice.has_value());
  EXPECT_EQ(state.stage, Stage::tutorial(TutorialStep::DrawHologram));
  EXPECT_FALSE(tour::complete_action(state, "Draw"));
  EXPECT_EQ(state.outOfTurnNotice, std::string(kOutOfTurnNotice));
  state.stage = Stage::tutorial(TutorialStep::MicCheck);
  state.outOfTurnNotice.reset();
  EXPECT_FALSE(tour::complete_action(state, "draw"));
  EXPECT_TRUE(state.outOfTurnNotice.has_value());
  OnboardingState outside;
  EXPECT_FALSE(tour::complete_action(outside, "draw"));
  EXPECT_FALSE(outside.outOfTurnNotice.has_value());
}

// A practice step is done only on the outcome of its job; its gesture alone clears what was shown.
TEST(OnboardingMachine, PracticeStepsWaitForTheirOutcome) {
  OnboardingState state;
  state.stage = Stage::tutorial(TutorialStep::EmailDraft);
  state.outOfTurnNotice = "old";
  EXPECT_TRUE(tour::begin_action(state, "tap"));
  EXPECT_TRUE(state.completedTutorialSteps.empty());
  EXPECT_FALSE(state.outOfTurnNotice.has_value());

  EXPECT_TRUE(tour::finish_action(state, "tap", std::string("Model m did not return JSON (2 chars)")));
  EXPECT_TRUE(state.completedTutorialSteps.empty());
  EXPECT_EQ(state.tourFailure, (TourFailure{TutorialStep::EmailDraft, "Model m did not return JSON (2 chars)"}));
  EXPECT_EQ(state_json(state)["tourFailure"].dump(),
            R"j({"step":"emailDraft","text":"Model m did not return JSON (2 chars)"})j");

  EXPECT_TRUE(tour::begin_action(state, "tap"));
  EXPECT_FALSE(state.tourFailure.has_value()) << "trying again clears the failure";
  EXPECT_FALSE(tour::finish_action(state, "dictate", std::nullopt)) << "another step's outcome";
  EXPECT_TRUE(state.completedTutorialSteps.empty());
  EXPECT_TRUE(tour::finish_action(state, "tap", std::nullopt));
  EXPECT_TRUE(state.completedTutorialSteps.contains(TutorialStep::EmailDraft));

  EXPECT_FALSE(tour::begin_action(state, "dictate"));
  EXPECT_EQ(state.outOfTurnNotice, std::string(kOutOfTurnNotice)) << "a gesture out of turn still says so";
  OnboardingState outside;
  EXPECT_FALSE(tour::finish_action(outside, "tap", std::nullopt));
  EXPECT_TRUE(outside.completedTutorialSteps.empty());
}

TEST(OnboardingMachine, TranscriptLinesAndPairs) {
  OnboardingState state;
  state.push_line(" first ");
  state.push_line("   ");
  state.push_line("second");
  ASSERT_EQ(state.interviewTranscript.size(), 2u);
  EXPECT_EQ(state.interviewTranscript[0], (InterviewLine{"line-1", false, "first"}));
  EXPECT_EQ(state.interviewTranscript[1].id, "line-2");
  state.nextLineNumber = std::numeric_limits<std::uint64_t>::max();
  state.push_line("a");
  state.push_line("b");
  EXPECT_EQ(state.interviewTranscript[2].id, state.interviewTranscript[3].id);

  const std::vector<InterviewLine> transcript = {{"1", false, "early"}, {"2", true, "Q1"}, {"3", false, "A1"},
                                                 {"4", false, "A1b"},   {"5", true, "Q2"}, {"6", false, "A2"},
                                                 {"7", true, "unanswered"}};
  EXPECT_EQ(OnboardingState::pending_lines(transcript),
            (std::vector<InterviewPair>{{"", "early"}, {"Q1", "A1"}, {"Q1", "A1b"}, {"Q2", "A2"}}));

  OnboardingState interview;
  interview.interviewTranscript = {{"line-1", true, "Q"}, {"line-2", false, "A"}};
  auto first = interview.finish_interview();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 1u);
  EXPECT_FALSE(interview.finish_interview().has_value());
  EXPECT_TRUE(interview.interviewDone);
  EXPECT_EQ(interview.stage, Stage::tutorial(TutorialStep::DrawDemo));
  EXPECT_EQ(interview.furthestTutorialStepIndex, 4u);
  interview.push_line("after");
  EXPECT_EQ(interview.interviewTranscript.size(), 2u);
}

TEST(OnboardingMachine, StreamedInterviewKeepsOneLinePerTurn) {
  OnboardingState state;
  state.push_interview_pair("", "What are you working on these days?");
  for (int i = 0; i < 10; ++i) state.stream_interview_text(Speaker::User, "partial " + std::to_string(i));
  state.stream_interview_text(Speaker::Zanvel, "Nice.");
  ASSERT_EQ(state.interviewTranscript.size(), 3u);
  EXPECT_EQ(state.interviewTranscript[1].text, "partial 9");
  state.push_interview_pair(" Building a voice assistant ", "Nice. What eats your week?");
  ASSERT_EQ(state.interviewTranscript.size(), 3u);
  EXPECT_EQ(state.interviewTranscript[1].text, "Building a voice assistant");
  EXPECT_EQ(state.interviewTranscript[2].text, "Nice. What eats your week?");
  state.stream_interview_text(Speaker::User, "next turn");
  EXPECT_EQ(state.interviewTranscript.size(), 4u);
  state.push_interview_pair("[App] tool output", "");
  EXPECT_EQ(state.interviewTranscript.size(), 4u);
}

TEST(OnboardingMachine, MicrophoneCheckCountsLoudLevels) {
  OnboardingState state;
  for (int i = 0; i < 14; ++i) state.note_mic_level(0.5f);
  EXPECT_FALSE(state.micConfirmed);
  state.note_mic_level(0.5f);
  EXPECT_TRUE(state.micConfirmed);
  EXPECT_TRUE(state.completedTutorialSteps.contains(TutorialStep::MicCheck));
  EXPECT_EQ(state.micLevelsHistory.size(), kMicHistoryLength);
  EXPECT_EQ(state.micLevelsHistory.back(), 0.5f);

  OnboardingState alternating;
  for (int i = 0; i < 100; ++i) alternating.note_mic_level(i % 2 ? 0.9f : 0.1f);
  EXPECT_FALSE(alternating.micConfirmed);

  OnboardingState edge;
  edge.note_mic_level(0.9f);
  for (int i = 0; i < 40; ++i) edge.note_mic_level(0.24f);
  EXPECT_EQ(edge.loudLevelCount, 0u);
  edge.note_mic_level(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(edge.loudLevelCount, 0u);
  edge.loudLevelCount = std::numeric_limits<std::uint32_t>::max();
  edge.note_mic_level(0.9f);
  EXPECT_EQ(edge.loudLevelCount, std::numeric_limits<std::uint32_t>::max());
}

TEST(OnboardingMachine, VoiceHelloNeedsAReply) {
  OnboardingState state;
  state.finish_voice_hello("   ");
  EXPECT_EQ(state.voiceHelloState, "waiting");
  state.finish_voice_hello(" Hello there ");
  EXPECT_EQ(state.voiceHelloReply, "Hello there");
  EXPECT_EQ(state.voiceHelloState, "done");
  EXPECT_TRUE(state.completedTutorialSteps.contains(TutorialStep::VoiceHello));
}

}  // namespace
}  // namespace zanvel::onboarding
