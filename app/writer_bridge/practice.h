// The onboarding tour's practice steps that the writer's jobs complete: the edit bar that a double
// tap opened ("twice"), a tap ("tap") and a dictation ("dictate"). The gesture begins the
// practice; the outcome of the job (of the edit bar's for the first two) completes it or gives
// the failure's words. The onboarding registers
// an `OnboardingPractice` as a managed state; without one nothing is reported.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/shell/shell.h"
#include "core/agent/talk_gesture.h"
#include "core/writer/dictation_recorder.h"
#include "core/writer/writer_error.h"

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
  // True when the tour waits for exactly `action` at its current step; nothing is completed yet.
  virtual bool begin_action(std::string_view action) = 0;
  // The outcome of that practice: done without a failure, else the failure's words are shown.
  // True when the tour waited for `action` at its current step.
  virtual bool finish_action(std::string_view action, const std::optional<std::string>& failure) = 0;
  // Shows why the practice of `step` did not take place; the step stays undone.
  virtual void fail_step(int step, const std::string& failure) = 0;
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

// The edit bar a double tap asked for: opened (none) or the words of why it did not open. At the
// text-mode step the opened bar is the practice; a bar that did not open shows its failure there.
bool report_edit_opened(LockedTour& tour, const std::optional<std::string>& failure);
void report_edit_opened(shell::Shell& app, const std::optional<std::string>& failure);

// What a practice job tells the tour: nothing yet (no job ran, the writer asks a question, the
// job was cancelled), done (the text was written) or failed with the failure's words.
inline constexpr std::string_view kNothingDictated = "Nothing was heard, so nothing was typed.";

struct PracticeOutcome {
  enum class Kind { Unknown, Done, Failed } kind = Kind::Unknown;
  std::string failure;
};
PracticeOutcome practice_outcome(const std::optional<writer::JobResult>& result);
// A dictation's job: written from words heard, or failed; a text the writer guessed from silence
// is no dictation.
inline constexpr std::string_view kGuessedNotDictated = "Nothing was heard, so what was typed is a guess, not your words.";
PracticeOutcome dictated_outcome(const writer::DictatedJob& job);

// The outcome on a locked tour; true when the onboarding state changed.
bool report_outcome(LockedTour& tour, std::string_view action, const PracticeOutcome& outcome);

// Reports the outcome of the job begun with `action` to the managed OnboardingPractice.
void report_outcome(shell::Shell& app, std::string_view action, const PracticeOutcome& outcome);
// A job of the edit bar, sent by a tap or by Enter: it is the practice of either bar step.
void report_bar_outcome(shell::Shell& app, const PracticeOutcome& outcome);

}  // namespace zanvel::writer_bridge
