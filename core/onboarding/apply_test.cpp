#include "core/onboarding/apply.h"

#include <gtest/gtest.h>

#include "core/onboarding/ports_double_for_tests.h"

namespace zanvel::onboarding {
namespace {

struct Applied {
  ActionDecisions decisions;
  std::vector<std::string> calls;
};

Applied apply(OnboardingState& state, OnboardingAction action, RecordingPorts ports = {}) {
  Applied applied;
  applied.decisions = apply_to_state(state, action, ports);
  applied.calls = ports.calls;
  return applied;
}

using Calls = std::vector<std::string>;

TEST(OnboardingApply, SettingsAndShortcutAreWrittenInOrder) {
  OnboardingState state;
  state.stage = Stage::pre_sign_in(PreSignInStep::ZanvelGetsLost);
  EXPECT_EQ(apply(state, action::SetDock{true}).calls, (Calls{"shortcut on", "setting showInDock=true"}));
  EXPECT_EQ(state.stage, Stage::pre_sign_in(PreSignInStep::WhereHeardAbout));
  EXPECT_EQ(apply(state, action::PickAppLanguage{"  "}).calls, (Calls{"setting appLanguage=\"en\""}));
  EXPECT_EQ(state.pickedAppLanguageCode, "  ");
  EXPECT_EQ(apply(state, action::PickAppLanguage{" pt-BR "}).calls, (Calls{"setting appLanguage=\"pt-BR\""}));
  EXPECT_EQ(apply(state, action::PickVoiceLanguage{"es"}).calls, (Calls{"voiceLanguage es"}));
  EXPECT_EQ(apply(state, action::PickVoice{""}).calls, (Calls{"setting voice=\"\""}));
  EXPECT_TRUE(apply(state, action::PickAppearance{"round", std::nullopt}).calls.empty());
}

TEST(OnboardingApply, AShortcutThatFailsKeepsTheStepTheChoiceAndTheSettingAndSaysWhy) {
  OnboardingState state;
  state.stage = Stage::pre_sign_in(PreSignInStep::ZanvelGetsLost);
  RecordingPorts failing;
  failing.dock_failure = "The desktop shortcut was not added: no room";
  EXPECT_EQ(apply(state, action::SetDock{true}, failing).calls, (Calls{"shortcut on"}));
  EXPECT_EQ(state.stage, Stage::pre_sign_in(PreSignInStep::ZanvelGetsLost));
  EXPECT_FALSE(state.addedToDock);
  EXPECT_EQ(state.dockFailure, "The desktop shortcut was not added: no room");
  EXPECT_EQ(apply(state, action::SetDock{true}).calls, (Calls{"shortcut on", "setting showInDock=true"}));
  EXPECT_TRUE(state.addedToDock);
  EXPECT_FALSE(state.dockFailure);
  EXPECT_EQ(state.stage, Stage::pre_sign_in(PreSignInStep::WhereHeardAbout));
}

TEST(OnboardingApply, LeavingTheSkillsSavesTheAvailableOnes) {
  OnboardingState state;
  state.stage = Stage::pre_sign_in(PreSignInStep::SkillSelection);
  state.selectedSkillIds = {"spotify", "imessage", "notion"};
  state.unavailableSkillIds = {"imessage"};
  EXPECT_EQ(apply(state, action::AdvancePreSignIn{}).calls, (Calls{"skills notion spotify"}));
}

TEST(OnboardingApply, SubagentsInstallStartsOnceUnlessBothAreThere) {
  OnboardingState state;
  state.stage = Stage::pre_sign_in(PreSignInStep::Subagents);
  state.zanvelChatOptedOut = true;
  auto applied = apply(state, action::AdvancePreSignIn{});
  EXPECT_EQ(applied.decisions.follow_up, FollowUp::ChatInstall);
  EXPECT_TRUE(state.subagentsInstalling);
  EXPECT_EQ(state.subagentsStatus, "Installing in the background\u2026");
  EXPECT_FALSE(state.zanvelChatOptedOut);
  state.stage = Stage::pre_sign_in(PreSignInStep::Subagents);
  EXPECT_EQ(apply(state, action::AdvancePreSignIn{}).decisions.follow_up, FollowUp::None);

  OnboardingState installed;
  installed.stage = Stage::pre_sign_in(PreSignInStep::Subagents);
  installed.zanvelChatInstalled = installed.vekInstalled = true;
  EXPECT_EQ(apply(installed, action::AdvancePreSignIn{}).decisions.follow_up, FollowUp::None);
  EXPECT_FALSE(installed.subagentsInstalling);
  EXPECT_EQ(installed.stage, Stage::pre_sign_in(PreSignInStep::ReadyToStart));
}

TEST(OnboardingApply, ModelPathsReachTheCardOnceUsable) {
  struct Case {
    ModelPath path;
    bool signed_in;
    std::set<ModelPath> ready;
    bool enters_card;
    FollowUp follow_up;
  };
  for (const Case& c : std::vector<Case>{
           {ModelPath::SignIn, false, {}, false, FollowUp::BrowserSignIn},
           {ModelPath::SignIn, true, {}, true, FollowUp::None},
           {ModelPath::Local, false, {}, false, FollowUp::AccountPage},
           {ModelPath::Local, false, {ModelPath::Local}, true, FollowUp::None},
           {ModelPath::OwnKey, true, {ModelPath::Local}, false, FollowUp::AccountPage},
           {ModelPath::OwnKey, false, {ModelPath::OwnKey}, true, FollowUp::None},
       }) {
    OnboardingState state;
    state.stage = Stage::pre_sign_in(PreSignInStep::ReadyToStart);
    state.signInError = "old";
    RecordingPorts ports;
    ports.signed_in = c.signed_in;
    ports.ready_paths = c.ready;
    auto applied = apply(state, action::ChooseModelPath{c.path}, ports);
    const std::string name = json::write_record(c.path);
    EXPECT_EQ(applied.decisions.follow_up, c.follow_up) << name;
    EXPECT_EQ(state.stage.kind == StageKind::NotchPermissions, c.enters_card) << name;
    EXPECT_EQ(state.waitingForModel, c.enters_card ? std::nullopt : std::optional(c.path)) << name;
    EXPECT_FALSE(state.signInError.has_value()) << name;
  }
}

TEST(OnboardingApply, APermissionIsGrantedOnlyWhenItsCheckPasses) {
  OnboardingState state;
  state.stage = Stage::of(StageKind::NotchPermissions);
  state.notchCardPhase = NotchCardPhase::PermissionActive;
  RecordingPorts ports;
  ports.passing_checks = {OnboardingPermission::Microphone, OnboardingPermission::Accessibility};
  EXPECT_EQ(apply(state, action::AdvancePermission{true}, ports).calls, (Calls{"check \"microphone\""}));
  EXPECT_EQ(apply(state, action::AdvancePermission{true}, ports).calls, (Calls{"check \"screenRecording\""}));
  EXPECT_EQ(apply(state, action::AdvancePermission{false}, ports).calls, Calls{});
  EXPECT_EQ(state.grantedPermissions, std::set<OnboardingPermission>{OnboardingPermission::Microphone});
  EXPECT_EQ(state.stage, Stage::of(StageKind::TourInvite));
  EXPECT_EQ(state.notchCardPhase, NotchCardPhase::Ready);
}

TEST(OnboardingApply, AMicrophoneCheckThatFindsNoneIsKeptForThePage) {
  for (const bool present : {false, true}) {
    OnboardingState state;
    state.stage = Stage::of(StageKind::NotchPermissions);
    state.notchCardPhase = NotchCardPhase::PermissionActive;
    state.microphoneMissing = present;
    RecordingPorts ports;
    if (present) ports.passing_checks = {OnboardingPermission::Microphone};
    apply(state, action::AdvancePermission{true}, ports);
    EXPECT_EQ(state.microphoneMissing, !present);
    apply(state, action::AdvancePermission{true}, ports);  // the screen's check leaves it
    EXPECT_EQ(state.microphoneMissing, !present);
  }
}

TEST(OnboardingApply, CompletionAndClosingDecisions) {
  struct Case {
    const char* name;
    Stage stage;
    bool can_drive;
    OnboardingAction action;
    ActionDecisions decisions;
    StageKind after;
  };
  const std::vector<Case> cases = {
      {"close", Stage::tutorial(TutorialStep::TextMode), false, action::Close{}, {true, false, FollowUp::None, std::nullopt},
       StageKind::Tutorial},
      {"skip onboarding", Stage::pre_sign_in(PreSignInStep::Hatched), false, action::SkipOnboarding{},
       {true, true, FollowUp::None, std::nullopt}, StageKind::Completed},
      {"confirm skip tour", Stage::tutorial(TutorialStep::VoiceHello), false, action::ConfirmSkipTour{},
       {false, true, FollowUp::None, std::nullopt}, StageKind::Completed},
      {"advance at finale", Stage::tutorial(TutorialStep::Finale), false, action::AdvanceTutorial{},
       {false, true, FollowUp::None, std::nullopt}, StageKind::Completed},
      {"advance at driving without canDrive", Stage::tutorial(TutorialStep::ZanvelDrive), false,
       action::AdvanceTutorial{}, {false, true, FollowUp::None, std::nullopt}, StageKind::Completed},
      {"advance at driving with canDrive", Stage::tutorial(TutorialStep::ZanvelDrive), true,
       action::AdvanceTutorial{}, {false, false, FollowUp::None, std::nullopt}, StageKind::Tutorial},
      {"advance when completed records again", Stage::of(StageKind::Completed), false, action::AdvanceTutorial{},
       {false, true, FollowUp::None, std::nullopt}, StageKind::Completed},
      {"advance before the tour", Stage::of(StageKind::TourInvite), false, action::AdvanceTutorial{},
       {false, false, FollowUp::None, std::nullopt}, StageKind::TourInvite},
      {"finale does not record", Stage::tutorial(TutorialStep::Finale), false, action::CompleteFinale{},
       {false, false, FollowUp::None, std::nullopt}, StageKind::Tutorial},
  };
  for (const Case& c : cases) {
    OnboardingState state;
    state.stage = c.stage;
    state.canDrive = c.can_drive;
    EXPECT_EQ(apply(state, c.action).decisions, c.decisions) << c.name;
    EXPECT_EQ(state.stage.kind, c.after) << c.name;
  }
}

TEST(OnboardingApply, ReplayClearsTheCompletionThenResets) {
  OnboardingState state;
  state.stage = Stage::of(StageKind::Completed);
  state.canTalk = true;
  EXPECT_EQ(apply(state, action::Replay{}).calls, (Calls{"clear completion"}));
  EXPECT_EQ(state.stage, Stage::pre_sign_in(PreSignInStep::WhatIsZanvel));
  EXPECT_TRUE(state.canTalk);
}

TEST(OnboardingApply, InterviewAnswersAreSavedOnce) {
  OnboardingState only_questions;
  only_questions.stage = Stage::tutorial(TutorialStep::ZanvelInterview);
  only_questions.interviewTranscript = {{"line-1", true, "Q"}};
  EXPECT_TRUE(apply(only_questions, action::FinishInterview{}).calls.empty());
  EXPECT_FALSE(only_questions.interviewDone);

  OnboardingState state;
  state.stage = Stage::tutorial(TutorialStep::ZanvelInterview);
  state.interviewTranscript = {{"line-1", true, "Q"}};
  (void)apply(state, action::SubmitInterview{" A "});
  EXPECT_EQ(apply(state, action::FinishInterview{}).calls, (Calls{"interview [Q|A]"}));
  EXPECT_TRUE(state.interviewDone);
  EXPECT_EQ(state.stage, Stage::tutorial(TutorialStep::ZanvelInterview));
  EXPECT_TRUE(apply(state, action::FinishInterview{}).calls.empty());
  EXPECT_TRUE(apply(state, action::SkipInterview{}).calls.empty());
  EXPECT_EQ(state.stage, Stage::tutorial(TutorialStep::DrawDemo));

  OnboardingState skipped;
  skipped.stage = Stage::tutorial(TutorialStep::ZanvelInterview);
  (void)apply(skipped, action::SubmitInterview{"typed"});
  EXPECT_EQ(apply(skipped, action::SkipInterview{}).calls, (Calls{"interview [|typed]"}));
}

// The typed hello is done only once the model answered it; without a model, or when the model
// fails, the hello shows the failure's words and waits, and the tour goes on with Next.
TEST(OnboardingApply, TheTypedHelloIsDoneOnlyOnTheModelsAnswer) {
  OnboardingState hello;
  hello.stage = Stage::tutorial(TutorialStep::VoiceHello);
  Applied applied = apply(hello, action::AwaitVoiceHello{"hi"});
  EXPECT_FALSE(applied.decisions.typed_hello.has_value()) << "no model to ask";
  EXPECT_FALSE(hello.completedTutorialSteps.contains(TutorialStep::VoiceHello));
  EXPECT_EQ(hello.voiceHelloState, "waiting");
  EXPECT_EQ(hello.voiceHelloReply, "");
  EXPECT_EQ(hello.tourFailure, (TourFailure{TutorialStep::VoiceHello, std::string(kCannotAnswerYet)}));

  hello.canTalk = true;
  applied = apply(hello, action::AwaitVoiceHello{"hi"});
  EXPECT_EQ(applied.decisions.typed_hello, std::optional<std::string>("hi"));
  EXPECT_EQ(hello.voiceHelloState, "thinking");
  EXPECT_FALSE(hello.tourFailure.has_value()) << "trying again clears the failure";
  EXPECT_FALSE(hello.completedTutorialSteps.contains(TutorialStep::VoiceHello)) << "the model has not answered";

  EXPECT_TRUE(hello.answer_typed_hello(std::unexpected(std::string("Model qwen3:8b could not be reached"))));
  EXPECT_EQ(hello.voiceHelloState, "waiting");
  EXPECT_EQ(hello.tourFailure, (TourFailure{TutorialStep::VoiceHello, "Model qwen3:8b could not be reached"}));
  EXPECT_FALSE(hello.completedTutorialSteps.contains(TutorialStep::VoiceHello));
  EXPECT_FALSE(hello.answer_typed_hello(std::string("late"))) << "the hello no longer waits";

  (void)apply(hello, action::AwaitVoiceHello{"hi"});
  EXPECT_TRUE(hello.answer_typed_hello(std::string("  ")));
  EXPECT_EQ(hello.tourFailure, (TourFailure{TutorialStep::VoiceHello, std::string(kBlankHelloAnswer)}));

  (void)apply(hello, action::AwaitVoiceHello{"hi"});
  EXPECT_TRUE(hello.answer_typed_hello(std::string(" Hello, Ada! ")));
  EXPECT_EQ(hello.voiceHelloReply, "Hello, Ada!");
  EXPECT_EQ(hello.voiceHelloState, "done");
  EXPECT_FALSE(hello.tourFailure.has_value());
  EXPECT_TRUE(hello.completedTutorialSteps.contains(TutorialStep::VoiceHello));

  OnboardingState elsewhere;
  elsewhere.voiceHelloState = "thinking";
  EXPECT_FALSE(elsewhere.answer_typed_hello(std::string("hi")));
}

TEST(OnboardingApply, HelloSpeakerAndMicrophone) {
  OnboardingState hello;
  hello.stage = Stage::tutorial(TutorialStep::VoiceHello);
  hello.canTalk = true;
  (void)apply(hello, action::AwaitVoiceHello{std::nullopt});
  EXPECT_EQ(hello.voiceHelloState, "thinking");
  EXPECT_FALSE(hello.completedTutorialSteps.contains(TutorialStep::VoiceHello));

  OnboardingState speaker;
  (void)apply(speaker, action::SetSpeakerVolume{40, false});
  EXPECT_EQ(speaker.speakerVolumePercent, 40);
  EXPECT_FALSE(speaker.speakerConfirmed);

  OnboardingState mic;
  for (int i = 0; i < 14; ++i) (void)apply(mic, action::NoteMicLevel{0.25f});
  EXPECT_FALSE(mic.micConfirmed);
  (void)apply(mic, action::NoteMicLevel{0.25f});
  EXPECT_TRUE(mic.micConfirmed);
  (void)apply(mic, action::NoteMicLevel{0.24f});
  EXPECT_EQ(mic.loudLevelCount, 14u);
  EXPECT_TRUE(mic.micConfirmed);
}

TEST(OnboardingApply, SizeChangesFollowStageAndStep) {
  using S = Stage;
  EXPECT_TRUE(stage_changed_size(S::pre_sign_in(PreSignInStep::WhatIsZanvel), S::of(StageKind::Completed)));
  EXPECT_TRUE(stage_changed_size(S::tutorial(TutorialStep::MicCheck), S::tutorial(TutorialStep::SpeakerCheck)));
  EXPECT_FALSE(stage_changed_size(S::tutorial(TutorialStep::MicCheck), S::tutorial(TutorialStep::MicCheck)));
  EXPECT_FALSE(stage_changed_size(S::of(StageKind::Completed), S::of(StageKind::Completed)));
}

}  // namespace
}  // namespace zanvel::onboarding
