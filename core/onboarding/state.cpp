#include "core/onboarding/state.h"

#include <algorithm>
#include <limits>

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::onboarding {
namespace {

constexpr std::uint8_t kFirstTourStep = static_cast<std::uint8_t>(OnboardingStep::MicCheck);

std::string trimmed(std::string_view text) { return std::string(util::trim_whitespace(text)); }

std::string next_line_id(OnboardingState& state) {
  std::string id = "line-" + std::to_string(state.nextLineNumber);
  if (state.nextLineNumber != std::numeric_limits<std::uint64_t>::max()) ++state.nextLineNumber;
  return id;
}

void raise_furthest(OnboardingState& state, std::uint64_t index) {
  state.furthestTutorialStepIndex = std::max(state.furthestTutorialStepIndex, index);
}

}  // namespace

void OnboardingState::reset() {
  auto unavailable = std::move(unavailableSkillIds);
  const bool talk = canTalk;
  const bool drive = canDrive;
  const bool installable = chatAppInstallable;
  const bool no_microphone = microphoneMissing;
  auto no_sign_in = std::move(signInUnavailable);
  *this = OnboardingState{};
  signInUnavailable = std::move(no_sign_in);
  unavailableSkillIds = std::move(unavailable);
  canTalk = talk;
  canDrive = drive;
  chatAppInstallable = installable;
  microphoneMissing = no_microphone;
}

AdvanceEffect OnboardingState::advance() {
  if (stage.kind != StageKind::PreSignIn) return AdvanceNothing{};
  const auto at = static_cast<PreSignInStep>(stage.step);
  switch (at) {
    case PreSignInStep::WhereHeardAbout: {
      stage = Stage::pre_sign_in(PreSignInStep::PickLanguage);
      if (!pickedDiscoveryChannel) return AdvanceNothing{};
      AdvanceDiscovery discovery{*pickedDiscoveryChannel, std::nullopt};
      std::string detail = trimmed(otherDiscoveryDetail);
      if (*pickedDiscoveryChannel == "other" && !detail.empty()) discovery.detail = std::move(detail);
      return discovery;
    }
    case PreSignInStep::SkillSelection: {
      AdvanceSelectedSkills skills;
      for (const std::string& id : selectedSkillIds) {
        if (!unavailableSkillIds.contains(id)) skills.skillIds.push_back(id);
      }
      stage = Stage::pre_sign_in(PreSignInStep::Subagents);
      return skills;
    }
    case PreSignInStep::Subagents:
      stage = Stage::pre_sign_in(PreSignInStep::ReadyToStart);
      if (zanvelChatOptedOut || (zanvelChatInstalled && vekInstalled) || subagentsInstalling || !chatAppInstallable) {
        return AdvanceNothing{};
      }
      return AdvanceInstallSubagents{};
    case PreSignInStep::ReadyToStart:
      enter_permissions();
      return AdvanceNothing{};
    default:
      stage = Stage::pre_sign_in(static_cast<PreSignInStep>(stage.step + 1));
      if (stage.is_pre_sign_in(PreSignInStep::Hatched)) hatchCompleted = true;
      return AdvanceNothing{};
  }
}

void OnboardingState::enter_permissions() {
  signInError.reset();
  isSignedIn = true;
  notchCardPhase = NotchCardPhase::PermissionIntro;
  activePermissionStep = OnboardingPermission::Microphone;
  waitingForModel.reset();
  stage = Stage::of(StageKind::NotchPermissions);
}

void OnboardingState::jump_to_step(OnboardingStep step) {
  showSkipWinBack = false;
  showPermissionGuide = false;
  outOfTurnNotice.reset();
  const auto index = static_cast<std::uint8_t>(step);
  if (index <= static_cast<std::uint8_t>(OnboardingStep::ReadyToStart)) {
    stage = Stage::pre_sign_in(static_cast<PreSignInStep>(index));
    if (step == OnboardingStep::Hatched) hatchCompleted = true;
    return;
  }
  switch (step) {
    case OnboardingStep::NotchPermissions:
      isSignedIn = true;
      notchCardPhase = NotchCardPhase::PermissionActive;
      grantedPermissions = {OnboardingPermission::Microphone};
      activePermissionStep = OnboardingPermission::ScreenRecording;
      showPermissionGuide = true;
      stage = Stage::of(StageKind::NotchPermissions);
      return;
    case OnboardingStep::TourInvite:
      stage = Stage::of(StageKind::TourInvite);
      return;
    case OnboardingStep::SkipWinBack:
      raise_furthest(*this, static_cast<std::uint64_t>(TutorialStep::VoiceHello));
      stage = Stage::tutorial(TutorialStep::VoiceHello);
      showSkipWinBack = true;
      return;
    case OnboardingStep::Completed:
      stage = Stage::of(StageKind::Completed);
      return;
    default: {
      const auto tour = static_cast<std::uint8_t>(index - kFirstTourStep);
      raise_furthest(*this, tour);
      stage = Stage::tutorial(static_cast<TutorialStep>(tour));
      if (step == OnboardingStep::ZanvelInterview) interviewPairsTaken = false;
      return;
    }
  }
}

void OnboardingState::push_line(std::string_view text) {
  std::string line = trimmed(text);
  if (line.empty() || interviewDone) return;
  std::string id = next_line_id(*this);
  interviewTranscript.push_back(InterviewLine{std::move(id), false, std::move(line)});
}

std::vector<InterviewPair> OnboardingState::pending_lines(const std::vector<InterviewLine>& transcript) {
  std::vector<InterviewPair> pairs;
  std::string question;
  for (const InterviewLine& line : transcript) {
    if (line.fromZanvel) {
      question = line.text;
    } else {
      pairs.push_back(InterviewPair{question, line.text});
    }
  }
  return pairs;
}

std::optional<std::vector<InterviewPair>> OnboardingState::finish_interview() {
  std::optional<std::vector<InterviewPair>> result;
  if (!interviewPairsTaken) {
    auto pairs = pending_lines(interviewTranscript);
    if (!pairs.empty()) {
      interviewPairsTaken = true;
      result = std::move(pairs);
    }
  }
  interviewDone = true;
  add_completed(TutorialStep::ZanvelInterview);
  raise_furthest(*this, static_cast<std::uint64_t>(TutorialStep::DrawDemo));
  stage = Stage::tutorial(TutorialStep::DrawDemo);
  return result;
}

void OnboardingState::finish_voice_hello(std::string_view text) {
  std::string reply = trimmed(text);
  if (reply.empty()) return;
  voiceHelloReply = std::move(reply);
  voiceHelloState = "done";
  add_completed(TutorialStep::VoiceHello);
}

bool OnboardingState::answer_typed_hello(const std::expected<std::string, std::string>& answer) {
  if (!stage.is_tutorial(TutorialStep::VoiceHello) || voiceHelloState != "thinking") return false;
  if (answer && !trimmed(*answer).empty()) {
    tourFailure.reset();
    finish_voice_hello(*answer);
    return true;
  }
  voiceHelloState = "waiting";
  tourFailure = TourFailure{TutorialStep::VoiceHello, answer ? std::string(kBlankHelloAnswer) : answer.error()};
  return true;
}

void OnboardingState::note_mic_level(float level) {
  while (micLevelsHistory.size() >= kMicHistoryLength) micLevelsHistory.erase(micLevelsHistory.begin());
  micLevelsHistory.push_back(level);
  micLevel = level;
  if (level > kLoudLevel) {
    if (loudLevelCount != std::numeric_limits<std::uint32_t>::max()) ++loudLevelCount;
  } else if (loudLevelCount > 0) {
    --loudLevelCount;
  }
  if (loudLevelCount >= kLoudLevelsToConfirm && !micConfirmed) {
    micConfirmed = true;
    add_completed(TutorialStep::MicCheck);
  }
}

void OnboardingState::stream_interview_text(Speaker speaker, std::string_view text) {
  std::optional<std::string>& open = speaker == Speaker::User ? userLineInProgress : zanvelLineInProgress;
  if (open) {
    auto line = std::find_if(interviewTranscript.begin(), interviewTranscript.end(),
                             [&](const InterviewLine& l) { return l.id == *open; });
    if (line != interviewTranscript.end()) {
      line->text = std::string(text);
      return;
    }
  }
  std::string id = next_line_id(*this);
  open = id;
  interviewTranscript.push_back(InterviewLine{std::move(id), speaker == Speaker::Zanvel, std::string(text)});
}

void OnboardingState::push_interview_pair(std::string_view user_text, std::string_view zanvel_text) {
  if (interviewDone) return;
  const std::string user = trimmed(user_text);
  const std::string zanvel = trimmed(zanvel_text);
  if (!user.empty() && !user.starts_with("[App]")) stream_interview_text(Speaker::User, user);
  if (!zanvel.empty()) stream_interview_text(Speaker::Zanvel, zanvel);
  userLineInProgress.reset();
  zanvelLineInProgress.reset();
}

OnboardingStep OnboardingState::global_step() const {
  if (showSkipWinBack) return OnboardingStep::SkipWinBack;
  switch (stage.kind) {
    case StageKind::PreSignIn: return static_cast<OnboardingStep>(stage.step);
    case StageKind::NotchPermissions: return OnboardingStep::NotchPermissions;
    case StageKind::TourInvite: return OnboardingStep::TourInvite;
    case StageKind::Tutorial: return static_cast<OnboardingStep>(kFirstTourStep + stage.step);
    case StageKind::Completed: return OnboardingStep::Completed;
  }
  return OnboardingStep::Completed;
}

std::vector<TutorialStep> tutorial_steps(bool can_drive) {
  std::vector<TutorialStep> steps;
  for (std::uint8_t i = 0; i < kTutorialStepNames.size(); ++i) {
    const auto step = static_cast<TutorialStep>(i);
    if (step == TutorialStep::ZanvelDrive && !can_drive) continue;
    steps.push_back(step);
  }
  return steps;
}

namespace tour {

std::optional<std::string_view> practice_action(TutorialStep step) {
  switch (step) {
    case TutorialStep::DrawDemo:
    case TutorialStep::DrawHologram: return "draw";
    case TutorialStep::DrawToAsk: return "circle";
    case TutorialStep::ZanvelDrive: return "drive";
    case TutorialStep::EmailDraft: return "tap";
    case TutorialStep::Dictation: return "dictate";
    case TutorialStep::EditText: return "twice";
    default: return std::nullopt;
  }
}

bool complete_action(OnboardingState& state, std::string_view action) {
  if (state.stage.kind != StageKind::Tutorial) return false;
  const auto step = static_cast<TutorialStep>(state.stage.step);
  const auto wanted = practice_action(step);
  if (wanted && *wanted == action) {
    state.add_completed(step);
    state.outOfTurnNotice.reset();
    return true;
  }
  state.outOfTurnNotice = std::string(kOutOfTurnNotice);
  return false;
}

bool begin_action(OnboardingState& state, std::string_view action) {
  if (state.stage.kind != StageKind::Tutorial) return false;
  const auto wanted = practice_action(static_cast<TutorialStep>(state.stage.step));
  if (!wanted || *wanted != action) return complete_action(state, action);
  state.outOfTurnNotice.reset();
  state.tourFailure.reset();
  return true;
}

bool finish_action(OnboardingState& state, std::string_view action, const std::optional<std::string>& failure) {
  if (state.stage.kind != StageKind::Tutorial) return false;
  const auto step = static_cast<TutorialStep>(state.stage.step);
  const auto wanted = practice_action(step);
  if (!wanted || *wanted != action) return false;
  if (failure) {
    state.tourFailure = TourFailure{step, *failure};
    return true;
  }
  state.tourFailure.reset();
  state.add_completed(step);
  return true;
}

}  // namespace tour

std::string_view debug_name(TutorialStep step) {
  static constexpr std::array<std::string_view, 13> names = {
      "MicCheck",    "SpeakerCheck", "VoiceHello", "ZanvelInterview", "DrawDemo", "DrawHologram", "DrawToAsk",
      "ZanvelDrive", "TextMode",     "EmailDraft", "Dictation",       "EditText", "Finale"};
  return names[static_cast<std::size_t>(step)];
}

std::optional<OnboardingStep> step_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kOnboardingStepNames.size(); ++i) {
    if (kOnboardingStepNames[i] == name) return static_cast<OnboardingStep>(i);
  }
  return std::nullopt;
}

std::string_view step_name(OnboardingStep step) { return kOnboardingStepNames[static_cast<std::size_t>(step)]; }

std::string write_state(const OnboardingState& state) { return json::write_record(state); }

nlohmann::ordered_json state_json(const OnboardingState& state) {
  // Through the text, so that the 32-bit levels keep their shortest form (0.08, not 0.0799...).
  auto parsed = json::parse_ordered(write_state(state));
  return parsed ? std::move(*parsed) : nlohmann::ordered_json(nullptr);
}

std::string write_tutorial_step(TutorialStep step) { return json::write_record(step); }

}  // namespace zanvel::onboarding

namespace zanvel::json {
namespace {

template <class Json>
bool read_stage(const Json& value, onboarding::Stage& out, std::string& error) {
  using onboarding::StageKind;
  if (!value.is_object()) {
    error = invalid_type(found_value(value), Codec<onboarding::Stage>::expected());
    return false;
  }
  const auto kind = value.find("kind");
  if (kind == value.end()) {
    error = missing_field("kind");
    return false;
  }
  if (!kind->is_string()) {
    error = invalid_type(found_value(*kind), "variant identifier");
    return false;
  }
  const std::string name = kind->template get<std::string>();
  const auto found = std::find(onboarding::kStageKindNames.begin(), onboarding::kStageKindNames.end(), name);
  if (found == onboarding::kStageKindNames.end()) {
    error = unknown_variant(name, onboarding::kStageKindNames);
    return false;
  }
  out = onboarding::Stage::of(static_cast<StageKind>(found - onboarding::kStageKindNames.begin()));
  if (out.kind != StageKind::PreSignIn && out.kind != StageKind::Tutorial) return true;
  const auto step = value.find("step");
  if (step == value.end()) {
    error = missing_field("step");
    return false;
  }
  if (!step->is_string()) {
    error = invalid_type(found_value(*step), "a string");
    return false;
  }
  const std::string step_text = step->template get<std::string>();
  if (out.kind == StageKind::Tutorial) {
    onboarding::TutorialStep tour{};
    if (!Codec<onboarding::TutorialStep>::read(*step, tour, error)) return false;
    out.step = static_cast<std::uint8_t>(tour);
    return true;
  }
  const auto pre = std::find(onboarding::kPreSignInStepNames.begin(), onboarding::kPreSignInStepNames.end(), step_text);
  if (pre == onboarding::kPreSignInStepNames.end()) {
    error = unknown_variant(step_text, onboarding::kPreSignInStepNames);
    return false;
  }
  out.step = static_cast<std::uint8_t>(pre - onboarding::kPreSignInStepNames.begin());
  return true;
}

}  // namespace

bool Codec<onboarding::Stage>::read(TextCursor& cursor, onboarding::Stage& out) {
  if (!detail::value_follows(cursor)) return false;
  nlohmann::ordered_json whole;
  if (!read_value(cursor, whole, DuplicateKeys::Refuse)) return false;
  std::string error;
  if (!read_stage(whole, out, error)) return cursor.fail_consumed(std::move(error));
  return true;
}

bool Codec<onboarding::Stage>::read(const nlohmann::ordered_json& value, onboarding::Stage& out, std::string& error) {
  return read_stage(value, out, error);
}

bool Codec<onboarding::Stage>::read(const nlohmann::json& value, onboarding::Stage& out, std::string& error) {
  return read_stage(value, out, error);
}

void Codec<onboarding::Stage>::write(std::string& out, const onboarding::Stage& value) {
  out += "{\"kind\":";
  append_string(out, onboarding::kStageKindNames[static_cast<std::size_t>(value.kind)]);
  if (value.kind == onboarding::StageKind::PreSignIn) {
    out += ",\"step\":";
    append_string(out, onboarding::kPreSignInStepNames[value.step]);
  } else if (value.kind == onboarding::StageKind::Tutorial) {
    out += ",\"step\":";
    append_string(out, onboarding::kTutorialStepNames[value.step]);
  }
  out.push_back('}');
}

nlohmann::ordered_json Codec<onboarding::Stage>::to_json(const onboarding::Stage& value) {
  std::string text;
  write(text, value);
  return nlohmann::ordered_json::parse(text);
}

}  // namespace zanvel::json
