#include "app/onboarding_shots/shot_states.h"

#include <algorithm>
#include <array>

namespace zanvel::selftest::onboarding_shots {
namespace {

using onboarding::OnboardingState;
using onboarding::TutorialStep;

constexpr std::array<float, 18> kMeterLevels = {0.15f, 0.28f, 0.45f, 0.62f, 0.78f, 0.64f, 0.52f, 0.70f, 0.85f,
                                                0.72f, 0.58f, 0.40f, 0.66f, 0.74f, 0.50f, 0.35f, 0.22f, 0.18f};

void finish_look(OnboardingState& state, TutorialStep step) {
  state.add_completed(step);
  switch (step) {
    case TutorialStep::MicCheck:
      state.micLevel = 0.72f;
      state.micLevelsHistory.assign(kMeterLevels.begin(), kMeterLevels.end());
      state.micConfirmed = true;
      break;
    case TutorialStep::SpeakerCheck:
      state.speakerVolumePercent = 50;
      state.speakerConfirmed = true;
      break;
    case TutorialStep::VoiceHello:
      state.voiceHelloState = "done";
      state.voiceHelloReply = "Nice to meet you!";
      break;
    case TutorialStep::ZanvelInterview:
      state.interviewTranscript = {{"line-1", true, "What are you working on these days?"},
                                   {"line-2", false, "Building Zanvel for Linux and Windows."}};
      state.interviewDone = true;
      break;
    case TutorialStep::Finale:
      state.finaleDrawingShown = true;
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<OnboardingState> base_state(std::string_view step) {
  auto named = onboarding::step_from_name(step);
  if (!named) return std::nullopt;
  OnboardingState state;
  state.cleanCaptureMode = true;
  state.showStepJumper = false;
  state.canTalk = true;
  state.canDrive = true;
  state.jump_to_step(*named);
  return state;
}

std::optional<OnboardingState> completed_state(std::string_view step) {
  const auto& tour = onboarding::kTutorialStepNames;
  const auto found = std::find(tour.begin(), tour.end(), step);
  if (found == tour.end()) return std::nullopt;
  auto state = base_state(step);
  if (!state) return std::nullopt;
  finish_look(*state, static_cast<TutorialStep>(found - tour.begin()));
  return state;
}

LogicalSize stage_size(const OnboardingState& state) {
  const auto kind = onboarding::kStageKindNames[static_cast<std::size_t>(state.stage.kind)];
  std::string_view step;
  if (state.stage.kind == onboarding::StageKind::PreSignIn) step = onboarding::kPreSignInStepNames[state.stage.step];
  return window_size(kind, step).value_or(LogicalSize{});
}

}  // namespace zanvel::selftest::onboarding_shots
