// The onboarding tour's practice steps that the writer's talk gestures complete: a double tap
// ("twice"), a tap ("tap") and a dictation ("dictate"). The onboarding registers an
// `OnboardingPractice` as a managed state; without one the gestures report nothing.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/shell/shell.h"
#include "core/agent/talk_gesture.h"

namespace zanvel::writer_bridge {

// The tour's stage that holds the tutorial, and the tutorial steps a writer gesture can meet.
inline constexpr int kTutorialStage = 3;
enum TutorialStep : int { kZanvelDrive = 7, kTextMode = 8, kEmailDraft = 9, kDictation = 10, kEditText = 11 };

// The onboarding's state as the practice report sees it while the onboarding holds its lock.
class LockedTour {
 public:
  virtual ~LockedTour() = default;
  virtual int stage() const = 0;
  virtual int tutorial_step() const = 0;
  virtual void add_completed_step(int step) = 0;
  // True when the tour waited for exactly `action` at its current step and moved on.
  virtual bool complete_action(std::string_view action) = 0;
};

// The onboarding's side of the report. Safe from any thread.
class OnboardingPractice {
 public:
  virtual ~OnboardingPractice() = default;
  // Locks the onboarding state for `report`; when it returns true, copies the state, unlocks and
  // emits the copy as the whole onboarding state. Otherwise unlocks and emits nothing.
  virtual void with_tour(shell::Shell& app, const std::function<bool(LockedTour&)>& report) = 0;
};

// "twice" for Edit, "tap" for SendEdit, "dictate" for DictationSubmitted; none for the others.
std::optional<std::string_view> practice_action(agent::TalkGesture gesture);

// The report on a locked tour; true when the onboarding state changed.
bool report_practice(LockedTour& tour, agent::TalkGesture gesture);

// Reports `gesture` to the managed OnboardingPractice, when there is one and the gesture has a
// practice action. Never swallows the gesture: the caller acts on it either way.
void report_practice(shell::Shell& app, agent::TalkGesture gesture);

}  // namespace zanvel::writer_bridge
