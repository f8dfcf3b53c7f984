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
  return expected && *expected == *action && tour.begin_action(*action);
}

bool report_edit_opened(LockedTour& tour, const std::optional<std::string>& failure) {
  if (!failure) return report_practice(tour, TalkGesture::Edit);
  if (tour.stage() != kTutorialStage || tour.tutorial_step() != kTextMode) return false;
  tour.fail_step(kTextMode, *failure);
  return true;
}

PracticeOutcome practice_outcome(const std::optional<writer::JobResult>& result) {
  if (!result) return {};
  if (!*result) return {PracticeOutcome::Kind::Failed, result->error().message()};
  if (std::holds_alternative<writer::Applied>(**result)) return {PracticeOutcome::Kind::Done, {}};
  return {};
}

PracticeOutcome dictated_outcome(const writer::DictatedJob& job) {
  PracticeOutcome outcome = practice_outcome(job.result);
  if (outcome.kind == PracticeOutcome::Kind::Done && !job.heard_words) {
    return {PracticeOutcome::Kind::Failed, std::string(kGuessedNotDictated)};
  }
  return outcome;
}

bool report_outcome(LockedTour& tour, std::string_view action, const PracticeOutcome& outcome) {
  switch (outcome.kind) {
    case PracticeOutcome::Kind::Unknown: return false;
    case PracticeOutcome::Kind::Done: return tour.finish_action(action, std::nullopt);
    case PracticeOutcome::Kind::Failed: return tour.finish_action(action, outcome.failure);
  }
  return false;
}

void report_practice(shell::Shell& app, TalkGesture gesture) {
  if (!practice_action(gesture)) return;
  auto onboarding = app.states().get<OnboardingPractice>();
  if (!onboarding) return;
  onboarding->with_tour(app, [gesture](LockedTour& tour) { return report_practice(tour, gesture); });
}

void report_edit_opened(shell::Shell& app, const std::optional<std::string>& failure) {
  auto onboarding = app.states().get<OnboardingPractice>();
  if (!onboarding) return;
  onboarding->with_tour(app, [&failure](LockedTour& tour) { return report_edit_opened(tour, failure); });
}

void report_outcome(shell::Shell& app, std::string_view action, const PracticeOutcome& outcome) {
  if (outcome.kind == PracticeOutcome::Kind::Unknown) return;
  auto onboarding = app.states().get<OnboardingPractice>();
  if (!onboarding) return;
  onboarding->with_tour(app, [action, &outcome](LockedTour& tour) { return report_outcome(tour, action, outcome); });
}

void report_bar_outcome(shell::Shell& app, const PracticeOutcome& outcome) {
  for (std::string_view action : {"tap", "twice"}) report_outcome(app, action, outcome);
}

}  // namespace zanvel::writer_bridge
