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
  bool complete_action(std::string_view action) override {
    actions.emplace_back(action);
    return accepts_;
  }

  std::vector<int> completed;
  std::vector<std::string> actions;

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
  }
}

}  // namespace
}  // namespace zanvel::writer_bridge
