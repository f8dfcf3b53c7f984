#include "app/writer_bridge/practice.h"

namespace zanvel::writer_bridge {
namespace {

using agent::TalkGesture;

// The action a tutorial step waits for; none for the steps a writer gesture cannot complete.
std::optional<std::string_view> expected_action(int step) {
  switch (step) {
    case kZanvelDrive:
      return "drive";
    case kEmailDraft:
      return "tap";
    case kDictation:
      return "dictate";
    case kEditText:
      return "twice";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string_view> practice_action(TalkGesture gesture) {
  switch (gesture) {
    case TalkGesture::Edit:
      return "twice";
    case TalkGesture::SendEdit:
      return "tap";
    case TalkGesture::DictationSubmitted:
      return "dictate";
    default:
      return std::nullopt;
  }
}

bool report_practice(LockedTour& tour, TalkGesture gesture) {
  const auto action = practice_action(gesture);
  if (!action || tour.stage() != kTutorialStage) return false;
  const int step = tour.tutorial_step();
  if (step == kTextMode) {
    if (gesture != TalkGesture::Edit) return false;
    tour.add_completed_step(kTextMode);
    return true;
  }
  const auto expected = expected_action(step);
  return expected && *expected == *action && tour.complete_action(*action);
}

void report_practice(shell::Shell& app, TalkGesture gesture) {
  if (!practice_action(gesture)) return;
  auto onboarding = app.states().get<OnboardingPractice>();
  if (!onboarding) return;
  onboarding->with_tour(app, [gesture](LockedTour& tour) { return report_practice(tour, gesture); });
}

}  // namespace zanvel::writer_bridge
