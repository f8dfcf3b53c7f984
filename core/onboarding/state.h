// The onboarding's view state: the one record the onboarding page draws itself from, its
// enumerations with their names, its JSON form (56 keys in fixed order), and the operations that
// move the flow between its steps and keep its tour records. Plain values; the operations neither
// lock nor emit: the holder of the record does both.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/record.h"

namespace zanvel::onboarding {

enum class StageKind : std::uint8_t { PreSignIn, NotchPermissions, TourInvite, Tutorial, Completed };

enum class PreSignInStep : std::uint8_t {
  WhatIsZanvel,
  WhereZanvelLives,
  ZanvelGetsLost,
  WhereHeardAbout,
  PickLanguage,
  PickVoiceLanguage,
  OpenZanvel,
  Hatched,
  SkillSelection,
  Subagents,
  ReadyToStart,
};

enum class TutorialStep : std::uint8_t {
  MicCheck,
  SpeakerCheck,
  VoiceHello,
  ZanvelInterview,
  DrawDemo,
  DrawHologram,
  DrawToAsk,
  ZanvelDrive,
  TextMode,
  EmailDraft,
  Dictation,
  EditText,
  Finale,
};

// Every place the flow can be sent to: the pre-sign-in steps (0-10), the card (11), the invite
// (12), the tour steps (13-25), the win-back prompt (26) and the end (27).
enum class OnboardingStep : std::uint8_t {
  WhatIsZanvel, WhereZanvelLives, ZanvelGetsLost, WhereHeardAbout, PickLanguage, PickVoiceLanguage,
  OpenZanvel, Hatched, SkillSelection, Subagents, ReadyToStart, NotchPermissions, TourInvite,
  MicCheck, SpeakerCheck, VoiceHello, ZanvelInterview, DrawDemo, DrawHologram, DrawToAsk, ZanvelDrive,
  TextMode, EmailDraft, Dictation, EditText, Finale, SkipWinBack, Completed,
};

enum class ModelPath : std::uint8_t { SignIn, Local, OwnKey };
enum class OnboardingPermission : std::uint8_t { Microphone, ScreenRecording, Accessibility };
enum class NotchCardPhase : std::uint8_t { SignedOut, PermissionIntro, PermissionActive, Ready };

inline constexpr std::array<std::string_view, 11> kPreSignInStepNames = {
    "whatIsZanvel", "whereZanvelLives", "zanvelGetsLost", "whereHeardAbout", "pickLanguage", "pickVoiceLanguage",
    "openZanvel",   "hatched",          "skillSelection", "subagents",       "readyToStart"};
inline constexpr std::array<std::string_view, 13> kTutorialStepNames = {
    "micCheck",  "speakerCheck", "voiceHello", "zanvelInterview", "drawDemo", "drawHologram", "drawToAsk",
    "zanvelDrive", "textMode",   "emailDraft", "dictation",       "editText", "finale"};
inline constexpr std::array<std::string_view, 28> kOnboardingStepNames = {
    "whatIsZanvel", "whereZanvelLives", "zanvelGetsLost", "whereHeardAbout", "pickLanguage",
    "pickVoiceLanguage", "openZanvel", "hatched", "skillSelection", "subagents", "readyToStart",
    "notchPermissions", "tourInvite", "micCheck", "speakerCheck", "voiceHello", "zanvelInterview",
    "drawDemo", "drawHologram", "drawToAsk", "zanvelDrive", "textMode", "emailDraft", "dictation",
    "editText", "finale", "skipWinBack", "completed"};
inline constexpr std::array<std::string_view, 5> kStageKindNames = {"preSignIn", "notchPermissions", "tourInvite",
                                                                    "tutorial", "completed"};

constexpr auto describe_json(json::Tag<TutorialStep>) {
  return json::choices<TutorialStep>("micCheck", "speakerCheck", "voiceHello", "zanvelInterview", "drawDemo",
                                     "drawHologram", "drawToAsk", "zanvelDrive", "textMode", "emailDraft",
                                     "dictation", "editText", "finale");
}
constexpr auto describe_json(json::Tag<OnboardingStep>) {
  return json::choices<OnboardingStep>(
      "whatIsZanvel", "whereZanvelLives", "zanvelGetsLost", "whereHeardAbout", "pickLanguage", "pickVoiceLanguage",
      "openZanvel", "hatched", "skillSelection", "subagents", "readyToStart", "notchPermissions", "tourInvite",
      "micCheck", "speakerCheck", "voiceHello", "zanvelInterview", "drawDemo", "drawHologram", "drawToAsk",
      "zanvelDrive", "textMode", "emailDraft", "dictation", "editText", "finale", "skipWinBack", "completed");
}
constexpr auto describe_json(json::Tag<ModelPath>) { return json::choices<ModelPath>("signIn", "local", "ownKey"); }
constexpr auto describe_json(json::Tag<OnboardingPermission>) {
  return json::choices<OnboardingPermission>("microphone", "screenRecording", "accessibility");
}
constexpr auto describe_json(json::Tag<NotchCardPhase>) {
  return json::choices<NotchCardPhase>("signedOut", "permissionIntro", "permissionActive", "ready");
}

// Where the flow stands: the kind and, for the pre-sign-in and tutorial kinds, the step within.
struct Stage {
  StageKind kind = StageKind::PreSignIn;
  std::uint8_t step = 0;

  static Stage pre_sign_in(PreSignInStep step) { return {StageKind::PreSignIn, static_cast<std::uint8_t>(step)}; }
  static Stage tutorial(TutorialStep step) { return {StageKind::Tutorial, static_cast<std::uint8_t>(step)}; }
  static Stage of(StageKind kind) { return {kind, 0}; }
  bool is_pre_sign_in(PreSignInStep at) const { return kind == StageKind::PreSignIn && step == static_cast<std::uint8_t>(at); }
  bool is_tutorial(TutorialStep at) const { return kind == StageKind::Tutorial && step == static_cast<std::uint8_t>(at); }
  // The step byte where the kind has steps; 0 for the others.
  std::uint8_t step_index() const {
    return kind == StageKind::PreSignIn || kind == StageKind::Tutorial ? step : 0;
  }
  friend bool operator==(const Stage& a, const Stage& b) { return a.kind == b.kind && a.step_index() == b.step_index(); }
};

struct InterviewLine {
  std::string id;
  bool fromZanvel = false;
  std::string text;
  friend bool operator==(const InterviewLine&, const InterviewLine&) = default;
};
constexpr auto describe_json(json::Tag<InterviewLine>) {
  return json::record("InterviewLine", json::field("id", &InterviewLine::id),
                      json::field("fromZanvel", &InterviewLine::fromZanvel), json::field("text", &InterviewLine::text));
}

// Why the practice of a tour step did not take place: the failure's own words.
struct TourFailure {
  TutorialStep step = TutorialStep::MicCheck;
  std::string text;
  friend bool operator==(const TourFailure&, const TourFailure&) = default;
};
constexpr auto describe_json(json::Tag<TourFailure>) {
  return json::record("TourFailure", json::field("step", &TourFailure::step), json::field("text", &TourFailure::text));
}

struct InterviewPair {
  std::string question;
  std::string answer;
  friend bool operator==(const InterviewPair&, const InterviewPair&) = default;
};

// What leaving a pre-sign-in step asks the caller to do.
struct AdvanceNothing {
  friend bool operator==(const AdvanceNothing&, const AdvanceNothing&) = default;
};
struct AdvanceDiscovery {
  std::string channel;
  std::optional<std::string> detail;
  friend bool operator==(const AdvanceDiscovery&, const AdvanceDiscovery&) = default;
};
struct AdvanceSelectedSkills {
  std::vector<std::string> skillIds;
  friend bool operator==(const AdvanceSelectedSkills&, const AdvanceSelectedSkills&) = default;
};
struct AdvanceInstallSubagents {
  friend bool operator==(const AdvanceInstallSubagents&, const AdvanceInstallSubagents&) = default;
};
using AdvanceEffect = std::variant<AdvanceNothing, AdvanceDiscovery, AdvanceSelectedSkills, AdvanceInstallSubagents>;

enum class Speaker { User, Zanvel };

inline constexpr std::string_view kOutOfTurnNotice =
    "sorry, let me finish the tour first. you can send this right after!";
// The hello's failure when the model answered the typed hello with nothing.
inline constexpr std::string_view kBlankHelloAnswer = "The model answered with nothing.";
inline constexpr std::size_t kMicHistoryLength = 18;
inline constexpr float kLoudLevel = 0.24f;
inline constexpr std::uint32_t kLoudLevelsToConfirm = 15;

struct OnboardingState {
  Stage stage;
  bool addedToDock = false;
  // Why the last desktop shortcut change failed; the step stays until one succeeds.
  std::optional<std::string> dockFailure;
  std::optional<std::string> pickedDiscoveryChannel;
  std::string otherDiscoveryDetail;
  std::string pickedAppLanguageCode = "en";
  std::string pickedVoiceLanguageCode = "auto";
  std::string pickedEyeAvatar = "classic";
  std::string pickedEyeColor = "mint";
  bool hatchCompleted = false;
  std::string pickedVoiceId = "Aoede";
  std::set<std::string> selectedSkillIds = {"apple-notes", "apple-reminders", "claude-code", "excalidraw",
                                            "github-pr-workflow", "google-workspace", "imessage", "linear",
                                            "notion", "ocr-and-documents", "spotify"};
  std::set<std::string> unavailableSkillIds;
  bool zanvelChatInstalled = false;
  bool zanvelChatOptedOut = false;
  bool vekInstalled = false;
  // False in a build without an extension store: the companion chat app cannot be installed.
  bool chatAppInstallable = true;
  bool subagentsInstalling = false;
  std::string subagentsStatus;
  bool isSignedIn = false;
  std::string signedInFirstName = "friend";
  std::optional<std::string> signInError;
  // Why this build offers no sign-in (it has no Zanvel Cloud); none where it can be offered.
  std::optional<std::string> signInUnavailable;
  std::optional<ModelPath> waitingForModel;
  NotchCardPhase notchCardPhase = NotchCardPhase::PermissionIntro;
  OnboardingPermission activePermissionStep = OnboardingPermission::Microphone;
  std::set<OnboardingPermission> grantedPermissions;
  bool showPermissionGuide = false;
  bool guideDragCompleted = false;
  bool tourMusicMuted = false;
  std::set<TutorialStep> completedTutorialSteps;
  std::uint64_t furthestTutorialStepIndex = 0;
  bool showSkipWinBack = false;
  bool skippedTour = false;
  std::optional<std::string> outOfTurnNotice;
  // The last practice of a tour step that failed; shown while that step is the current one.
  std::optional<TourFailure> tourFailure;
  float micLevel = 0.0f;
  std::vector<float> micLevelsHistory = std::vector<float>(kMicHistoryLength, 0.08f);
  bool micConfirmed = false;
  std::string selectedMicName = "System Default";
  std::vector<std::string> availableMicNames = {"System Default"};
  // The last microphone check found no input device.
  bool microphoneMissing = false;
  std::uint8_t speakerVolumePercent = 0;
  bool speakerConfirmed = false;
  std::string voiceHelloState = "waiting";
  bool voiceHelloUseTyping = false;
  std::string voiceHelloReply;
  std::vector<InterviewLine> interviewTranscript;
  bool interviewUseTyping = true;
  bool interviewDone = false;
  std::string emailDraftText;
  std::string dictationText;
  std::string editText = "hey can u send me the goat pics";
  bool finaleDrawingShown = false;
  bool cleanCaptureMode = false;
  bool showStepJumper = false;
  bool canTalk = false;
  bool canDrive = false;

  // Never sent to the page.
  std::uint64_t nextLineNumber = 1;
  std::optional<std::string> userLineInProgress;
  std::optional<std::string> zanvelLineInProgress;
  std::uint32_t loudLevelCount = 0;
  bool interviewPairsTaken = false;

  // Back to the defaults, keeping what the system reported: the skill availability, the
  // capability flags, the companion app's installability, the missing microphone and sign-in.
  void reset();
  OnboardingState clone() const { return *this; }

  // The flow's moves (none of them locks or emits).
  AdvanceEffect advance();
  void enter_permissions();
  void jump_to_step(OnboardingStep step);
  // The typed interview answer as a new user line, unless blank or the interview is closed.
  void push_line(std::string_view text);
  static std::vector<InterviewPair> pending_lines(const std::vector<InterviewLine>& transcript);
  std::optional<std::vector<InterviewPair>> finish_interview();
  void finish_voice_hello(std::string_view text);
  // The model's answer to the typed hello the tour waits for: a non-blank one finishes the
  // hello; a failure, or a blank answer, is shown as the hello's failure and the hello waits
  // again. True when the hello waited for it.
  bool answer_typed_hello(const std::expected<std::string, std::string>& answer);
  void note_mic_level(float level);
  // The open line of `speaker` takes `text`, or a new line is started for it.
  void stream_interview_text(Speaker speaker, std::string_view text);
  void push_interview_pair(std::string_view user_text, std::string_view zanvel_text);
  // The place the record stands at as one step (26 while the win-back prompt shows).
  OnboardingStep global_step() const;
  void add_completed(TutorialStep step) { completedTutorialSteps.insert(step); }
};

// The tour in order; without `can_drive` the driving step is left out.
std::vector<TutorialStep> tutorial_steps(bool can_drive);

namespace tour {
// True when `action` is the practice the current tour step waits for; the step is then completed
// (it does not move). Otherwise, in the tour, the out-of-turn notice is set.
bool complete_action(OnboardingState& state, std::string_view action);
// The gesture of a practice whose outcome comes later: true when the current step waits for
// `action`; the notice and the step's last failure are cleared, nothing is completed. Otherwise
// as complete_action.
bool begin_action(OnboardingState& state, std::string_view action);
// The outcome of a practice begun with `action`: with no failure the current step is completed,
// with one its words are kept for the step. False, with nothing changed, when the current step
// does not wait for `action`.
bool finish_action(OnboardingState& state, std::string_view action, const std::optional<std::string>& failure);
// The practice action a tour step waits for, or none.
std::optional<std::string_view> practice_action(TutorialStep step);
}  // namespace tour

// "MicCheck", "SpeakerCheck", ...: the step's name as the self-tests print it.
std::string_view debug_name(TutorialStep step);
std::optional<OnboardingStep> step_from_name(std::string_view name);
std::string_view step_name(OnboardingStep step);

// The record as its JSON text (56 keys) and as a value whose numbers print the same.
std::string write_state(const OnboardingState& state);
nlohmann::ordered_json state_json(const OnboardingState& state);
std::string write_tutorial_step(TutorialStep step);

}  // namespace zanvel::onboarding

namespace zanvel::json {

// {"kind": ..., "step": ...}, the step only for the pre-sign-in and tutorial kinds.
template <>
struct Codec<onboarding::Stage> {
  static std::string expected() { return "internally tagged enum OnboardingStage"; }
  static bool read(TextCursor& cursor, onboarding::Stage& out);
  static bool read(const nlohmann::ordered_json& value, onboarding::Stage& out, std::string& error);
  static bool read(const nlohmann::json& value, onboarding::Stage& out, std::string& error);
  static void write(std::string& out, const onboarding::Stage& value);
  static nlohmann::ordered_json to_json(const onboarding::Stage& value);
};

}  // namespace zanvel::json

namespace zanvel::onboarding {

constexpr auto describe_json(json::Tag<OnboardingState>) {
  using S = OnboardingState;
  return json::record(
      "OnboardingState", json::field("stage", &S::stage), json::field("addedToDock", &S::addedToDock),
      json::field("dockFailure", &S::dockFailure),
      json::field("pickedDiscoveryChannel", &S::pickedDiscoveryChannel),
      json::field("otherDiscoveryDetail", &S::otherDiscoveryDetail),
      json::field("pickedAppLanguageCode", &S::pickedAppLanguageCode),
      json::field("pickedVoiceLanguageCode", &S::pickedVoiceLanguageCode),
      json::field("pickedEyeAvatar", &S::pickedEyeAvatar), json::field("pickedEyeColor", &S::pickedEyeColor),
      json::field("hatchCompleted", &S::hatchCompleted), json::field("pickedVoiceId", &S::pickedVoiceId),
      json::field("selectedSkillIds", &S::selectedSkillIds),
      json::field("unavailableSkillIds", &S::unavailableSkillIds),
      json::field("zanvelChatInstalled", &S::zanvelChatInstalled),
      json::field("zanvelChatOptedOut", &S::zanvelChatOptedOut), json::field("vekInstalled", &S::vekInstalled), json::field("chatAppInstallable", &S::chatAppInstallable),
      json::field("subagentsInstalling", &S::subagentsInstalling),
      json::field("subagentsStatus", &S::subagentsStatus), json::field("isSignedIn", &S::isSignedIn),
      json::field("signedInFirstName", &S::signedInFirstName), json::field("signInError", &S::signInError), json::field("signInUnavailable", &S::signInUnavailable),
      json::field("waitingForModel", &S::waitingForModel), json::field("notchCardPhase", &S::notchCardPhase),
      json::field("activePermissionStep", &S::activePermissionStep),
      json::field("grantedPermissions", &S::grantedPermissions),
      json::field("showPermissionGuide", &S::showPermissionGuide),
      json::field("guideDragCompleted", &S::guideDragCompleted), json::field("tourMusicMuted", &S::tourMusicMuted),
      json::field("completedTutorialSteps", &S::completedTutorialSteps),
      json::field("furthestTutorialStepIndex", &S::furthestTutorialStepIndex),
      json::field("showSkipWinBack", &S::showSkipWinBack), json::field("skippedTour", &S::skippedTour),
      json::field("outOfTurnNotice", &S::outOfTurnNotice), json::field("tourFailure", &S::tourFailure),
      json::field("micLevel", &S::micLevel),
      json::field("micLevelsHistory", &S::micLevelsHistory), json::field("micConfirmed", &S::micConfirmed),
      json::field("selectedMicName", &S::selectedMicName), json::field("availableMicNames", &S::availableMicNames),
      json::field("microphoneMissing", &S::microphoneMissing),
      json::field("speakerVolumePercent", &S::speakerVolumePercent),
      json::field("speakerConfirmed", &S::speakerConfirmed), json::field("voiceHelloState", &S::voiceHelloState),
      json::field("voiceHelloUseTyping", &S::voiceHelloUseTyping),
      json::field("voiceHelloReply", &S::voiceHelloReply),
      json::field("interviewTranscript", &S::interviewTranscript),
      json::field("interviewUseTyping", &S::interviewUseTyping), json::field("interviewDone", &S::interviewDone),
      json::field("emailDraftText", &S::emailDraftText), json::field("dictationText", &S::dictationText),
      json::field("editText", &S::editText), json::field("finaleDrawingShown", &S::finaleDrawingShown),
      json::field("cleanCaptureMode", &S::cleanCaptureMode), json::field("showStepJumper", &S::showStepJumper),
      json::field("canTalk", &S::canTalk), json::field("canDrive", &S::canDrive));
}

}  // namespace zanvel::onboarding
