#include "app/writer_bridge/practice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanvel::writer_bridge {
namespace {

using agent::TalkGesture;

// A tour that waits for the action of its step and moves on when it gets it.
class FakeTour final : public LockedTour {
 public:
  FakeTour(int stage, int step, bool accepts) : stage_(stage), step_(step), accepts_(accepts) {}
  int stage() const override { return stage_; }
  int tutorial_step() const override { return step_; }
  void add_completed_step(int step) override { completed.push_back(step); }
  bool begin_action(std::string_view action) override {
    actions.emplace_back(action);
    return accepts_;
  }
  bool finish_action(std::string_view action, const std::optional<std::string>& failure) override {
    finished.emplace_back(std::string(action) + (failure ? " failed: " + *failure : " done"));
    return accepts_;
  }
  void fail_step(int step, const std::string& failure) override {
    failed.push_back(std::to_string(step) + ": " + failure);
  }

  std::vector<int> completed;
  std::vector<std::string> failed;
  std::vector<std::string> actions;
  std::vector<std::string> finished;

 private:
  int stage_;
  int step_;
  bool accepts_;
};

TEST(WriterPractice, TutorialStepsMatchTheirGestures) {
  struct Case {
    const char* name;
    int stage;
    int step;
    TalkGesture gesture;
    bool accepts;
    bool changed;
    std::vector<std::string> actions;
    std::vector<int> completed;
  };
  const Case cases[] = {
      {"editText, double tap", 3, kEditText, TalkGesture::Edit, true, true, {"twice"}, {}},
      {"emailDraft, tap", 3, kEmailDraft, TalkGesture::SendEdit, true, true, {"tap"}, {}},
      {"dictation, dictated", 3, kDictation, TalkGesture::DictationSubmitted, true, true, {"dictate"}, {}},
      {"tour refuses", 3, kDictation, TalkGesture::DictationSubmitted, false, false, {"dictate"}, {}},
      {"textMode, double tap", 3, kTextMode, TalkGesture::Edit, true, true, {}, {kTextMode}},
      {"textMode, tap", 3, kTextMode, TalkGesture::SendEdit, true, false, {}, {}},
      {"zanvelDrive", 3, kZanvelDrive, TalkGesture::Edit, true, false, {}, {}},
      {"wrong gesture", 3, kEditText, TalkGesture::SendEdit, true, false, {}, {}},
      {"other step", 3, 4, TalkGesture::Edit, true, false, {}, {}},
      {"outside the tutorial", 2, kEditText, TalkGesture::Edit, true, false, {}, {}},
      {"gesture without practice", 3, kDictation, TalkGesture::DictationStarted, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    FakeTour tour(c.stage, c.step, c.accepts);
    EXPECT_EQ(report_practice(tour, c.gesture), c.changed) << c.name;
    EXPECT_EQ(tour.actions, c.actions) << c.name;
    EXPECT_EQ(tour.completed, c.completed) << c.name;
    EXPECT_TRUE(tour.finished.empty()) << c.name << ": a gesture alone finished the practice";
  }
}

// Only a written text completes a practice; a failed job gives its words; the rest tells nothing.
TEST(WriterPractice, JobOutcomesReachTheTour) {
  using writer::WriterError;
  struct Case {
    const char* name;
    std::optional<writer::JobResult> result;
    bool changed;
    std::vector<std::string> finished;
  };
  const Case cases[] = {
      {"written", writer::JobResult(writer::Applied{writer::WriterScope::Draft, false, 12}), true, {"tap done"}},
      {"model failed", writer::JobResult(std::unexpected(WriterError::model("Model qwen did not return JSON (24 chars)"))),
       true, {"tap failed: Model qwen did not return JSON (24 chars)"}},
      {"no field", writer::JobResult(std::unexpected(WriterError::no_field())), true,
       {"tap failed: " + WriterError::no_field().message()}},
      {"asks a question", writer::JobResult(writer::Clarifying{"Which chairs?", 1}), false, {}},
      {"cancelled", writer::JobResult(writer::Cancelled{}), false, {}},
      {"no job", std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    FakeTour tour(3, kEmailDraft, true);
    EXPECT_EQ(report_outcome(tour, "tap", practice_outcome(c.result)), c.changed) << c.name;
    EXPECT_EQ(tour.finished, c.finished) << c.name;
    EXPECT_TRUE(tour.completed.empty()) << c.name;
  }
}

// The text-mode step is done once the double tap opened the bar; a bar that did not open shows
// why there and leaves the step undone. At other steps the opened bar begins their practice.
TEST(WriterPractice, TextModeIsDoneOnlyOnceTheBarOpened) {
  FakeTour opened(3, kTextMode, true);
  EXPECT_TRUE(report_edit_opened(opened, std::nullopt));
  EXPECT_EQ(opened.completed, std::vector<int>{kTextMode});

  FakeTour refused(3, kTextMode, true);
  EXPECT_TRUE(report_edit_opened(refused, std::string("Zanvel is still busy with the last job.")));
  EXPECT_TRUE(refused.completed.empty());
  EXPECT_EQ(refused.failed, std::vector<std::string>{std::to_string(kTextMode) + ": Zanvel is still busy with the last job."});

  FakeTour editing(3, kEditText, true);
  EXPECT_FALSE(report_edit_opened(editing, std::string("busy")));
  EXPECT_TRUE(editing.actions.empty()) << "no bar, no practice begun";
  EXPECT_TRUE(report_edit_opened(editing, std::nullopt));
  EXPECT_EQ(editing.actions, std::vector<std::string>{"twice"});

  FakeTour outside(2, kTextMode, true);
  EXPECT_FALSE(report_edit_opened(outside, std::string("busy")));
  EXPECT_TRUE(outside.failed.empty());
}

// A dictation is done only when the text came from words heard; a guess from silence is not.
TEST(WriterPractice, ADictationIsDoneOnlyFromWordsHeard) {
  using writer::WriterError;
  struct Case {
    const char* name;
    writer::DictatedJob job;
    std::vector<std::string> finished;
  };
  const writer::JobResult written(writer::Applied{writer::WriterScope::Draft, true, 9});
  const Case cases[] = {
      {"words heard and typed", {written, true}, {"dictate done"}},
      {"silence, the writer guessed", {written, false}, {"dictate failed: " + std::string(kGuessedNotDictated)}},
      {"transcription failed",
       {writer::JobResult(std::unexpected(WriterError::speech("model cache I/O: disk full"))), false},
       {"dictate failed: model cache I/O: disk full"}},
  };
  for (const Case& c : cases) {
    FakeTour tour(3, kDictation, true);
    EXPECT_TRUE(report_outcome(tour, "dictate", dictated_outcome(c.job))) << c.name;
    EXPECT_EQ(tour.finished, c.finished) << c.name;
  }
}

}  // namespace
}  // namespace zanvel::writer_bridge
