#include "setup/window_state.h"

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

// Records what the machine asks of the window; the worker's channel stays with the test.
class FakeWindow : public WindowPort {
 public:
  void destroy() override { ++destroyed; }
  void start_drag() override { ++drags; }
  bool installed() override { return has_install; }
  EventReceiver start_worker(bool force_missing) override {
    ++workers;
    forced = force_missing;
    auto [sender, receiver] = make_channel({});
    this->sender.emplace(std::move(sender));
    return std::move(receiver);
  }
  void launch(const std::filesystem::path& program) override { launched.push_back(program); }

  int destroyed = 0, drags = 0, workers = 0;
  bool forced = false;
  bool has_install = false;
  std::optional<EventSender> sender;
  std::vector<std::filesystem::path> launched;
};

SetupOptions with_qa(QaState::Phase phase, float fraction = 0) {
  SetupOptions options;
  options.qa_state = QaState{phase, fraction};
  return options;
}

struct Machine {
  explicit Machine(SetupOptions options = {}, bool reduced_motion = false, bool installed = false)
      : machine(SetupMachine::initial_state(options, installed, reduced_motion, 1.0f, 100.0), port) {
    port.has_install = installed;
  }
  FakeWindow port;
  SetupMachine machine;
  SetupWindowState& state() { return machine.state(); }
};

TEST(SetupWindowStateTest, FirstPhases) {
  using P = QaState::Phase;
  struct Case {
    std::optional<QaState> qa;
    bool reduced_motion;
    Phase phase;
    std::string text;
    float progress;
  };
  const Case cases[] = {
      {std::nullopt, false, Phase::Waking, "", 0},
      {std::nullopt, true, Phase::Ready, "", 0},
      {QaState{P::Waking}, true, Phase::Waking, "", 0},
      {QaState{P::Idle}, false, Phase::Ready, "", 0},
      {QaState{P::Installing, 0.3f}, false, Phase::Installing, "Checking WebKitGTK...", 0.3f},
      {QaState{P::Installing, 0.7f}, false, Phase::Installing, "Copying Zanvel...", 0.7f},
      {QaState{P::Finished}, false, Phase::Finished, "Zanvel is ready", 0},
      {QaState{P::Failed}, false, Phase::Failed, "Could not verify the WebKitGTK installer signature.", 0},
  };
  for (const Case& c : cases) {
    SetupOptions options;
    options.qa_state = c.qa;
    Machine m(options, c.reduced_motion, true);
    EXPECT_EQ(m.state().phase.phase, c.phase);
    EXPECT_EQ(m.state().phase.text, c.text);
    EXPECT_FLOAT_EQ(m.state().phase.progress, c.progress);
    EXPECT_EQ(m.state().qa_mode, c.qa.has_value());
    EXPECT_EQ(m.state().exit_code, 8);
    if (c.phase == Phase::Ready) {
      EXPECT_TRUE(m.state().phase.is_update);
    }
  }
}

TEST(SetupWindowStateTest, WakingEndsAfterItsTimeWithTheInstallReadThen) {
  Machine m;
  m.machine.advance(100.69);
  EXPECT_EQ(m.state().phase.phase, Phase::Waking);
  EXPECT_EQ(m.machine.next_deadline(), 100.0 + kWakingSeconds);
  m.port.has_install = true;
  m.machine.advance(100.7);
  EXPECT_EQ(m.state().phase.phase, Phase::Ready);
  EXPECT_TRUE(m.state().phase.is_update);
  EXPECT_EQ(m.machine.next_deadline(), std::nullopt);
  // In qa mode waking never ends.
  Machine qa(with_qa(QaState::Phase::Waking));
  qa.machine.advance(200);
  EXPECT_EQ(qa.state().phase.phase, Phase::Waking);
}

TEST(SetupWindowStateTest, InstallFinishesThenLaunchesAfterItsPause) {
  Machine m({}, true);
  m.machine.key(Key::Enter);
  ASSERT_EQ(m.port.workers, 1);
  EXPECT_EQ(m.state().phase.phase, Phase::Installing);
  EXPECT_EQ(m.state().phase.text, "Starting setup...");
  EXPECT_FLOAT_EQ(m.state().phase.progress, 0.04f);
  // Escape, the close box and a second start do nothing while installing.
  m.machine.key(Key::Escape);
  m.machine.clicked(414, 26);
  m.machine.key(Key::Enter);
  EXPECT_EQ(m.port.destroyed, 0);
  EXPECT_EQ(m.port.workers, 1);
  EXPECT_EQ(m.port.drags, 1) << "a click while installing drags";
  m.port.sender->send(WorkerEvent::progress(0.6f, "Preparing install folder..."));
  m.port.sender->send(WorkerEvent::progress(0.7f, "Copying Zanvel..."));
  m.machine.drain(101);
  EXPECT_EQ(m.state().phase.text, "Copying Zanvel...") << "every event of a tick is applied";
  m.port.sender->send(WorkerEvent::finished("/h/.local/bin/zanvel"));
  m.port.sender.reset();
  m.machine.drain(102);
  EXPECT_EQ(m.state().phase.phase, Phase::Finished);
  EXPECT_FALSE(m.state().receiver);
  m.machine.advance(103.05);
  EXPECT_EQ(m.port.destroyed, 0);
  m.machine.advance(103.15);
  EXPECT_EQ(m.port.launched, std::vector<std::filesystem::path>{"/h/.local/bin/zanvel"});
  EXPECT_EQ(m.port.destroyed, 1);
  EXPECT_EQ(m.state().exit_code, 0);
}

TEST(SetupWindowStateTest, NoLaunchClosesWithoutStarting) {
  SetupOptions options;
  options.launch = LaunchChoice::No;
  Machine m(options, true);
  m.machine.clicked(220, 245);
  m.port.sender->send(WorkerEvent::finished("/p"));
  m.machine.drain(1);
  m.machine.advance(1 + kFinishedSeconds);
  EXPECT_TRUE(m.port.launched.empty());
  EXPECT_EQ(m.state().exit_code, 0);
  EXPECT_EQ(m.port.destroyed, 1);
}

TEST(SetupWindowStateTest, ClosingDuringThePauseAfterSuccessReportsSuccess) {
  Machine m({}, true);
  m.machine.key(Key::Space);
  m.port.sender->send(WorkerEvent::finished("/p"));
  m.machine.drain(1);
  m.machine.key(Key::Escape);
  EXPECT_EQ(m.port.destroyed, 1);
  EXPECT_EQ(m.state().exit_code, 0);
  m.machine.advance(5);
  EXPECT_TRUE(m.port.launched.empty()) << "a destroyed window starts nothing";
}

TEST(SetupWindowStateTest, FailureOffersRetryWithAFreshWorker) {
  SetupOptions options;
  options.qa_force_webview2_missing = true;
  Machine m(options, true);
  m.state().focus = Target::CloseBox;
  m.machine.clicked(200, 250);
  EXPECT_TRUE(m.port.forced);
  m.port.sender->send(WorkerEvent::failed(5, "WebKitGTK setup failed: missing"));
  m.machine.drain(1);
  EXPECT_EQ(m.state().phase.phase, Phase::Failed);
  EXPECT_EQ(m.state().phase.text, "WebKitGTK setup failed: missing");
  EXPECT_EQ(m.state().focus, Target::Button);
  EXPECT_EQ(m.state().exit_code, 5);
  m.machine.key(Key::Enter);
  EXPECT_EQ(m.port.workers, 2);
  EXPECT_EQ(m.state().phase.phase, Phase::Installing);
  // A worker that ends without its final event leaves a failure to retry.
  m.port.sender.reset();
  m.machine.drain(2);
  EXPECT_EQ(m.state().phase.phase, Phase::Failed);
  EXPECT_EQ(m.state().phase.text, "Setup stopped before it finished.");
  EXPECT_FALSE(m.state().receiver);
  m.machine.key(Key::Escape);
  EXPECT_EQ(m.state().exit_code, 5) << "the last failure's code stays";
}

TEST(SetupWindowStateTest, TabMovesFocusByPhase) {
  using P = QaState::Phase;
  const std::pair<P, std::vector<Target>> cases[] = {
      {P::Idle, {Target::CloseBox, Target::Button, Target::CloseBox}},
      {P::Failed, {Target::CloseBox, Target::Button, Target::CloseBox}},
      {P::Waking, {Target::CloseBox, Target::CloseBox}},
      {P::Installing, {Target::CloseBox, Target::CloseBox}},
      {P::Finished, {Target::CloseBox, Target::CloseBox}},
  };
  for (const auto& [phase, focuses] : cases) {
    Machine m(with_qa(phase, 0.5f));
    EXPECT_FALSE(m.state().focus_ring_visible);
    for (Target expected : focuses) {
      m.machine.key(Key::Tab);
      EXPECT_EQ(m.state().focus, expected);
    }
    EXPECT_TRUE(m.state().focus_ring_visible);
    m.machine.clicked(10, 300);
    EXPECT_FALSE(m.state().focus_ring_visible) << "a click hides the ring";
  }
}

TEST(SetupWindowStateTest, QaModeClosesEverywhereAndNeverStartsAWorker) {
  using P = QaState::Phase;
  for (P phase : {P::Waking, P::Idle, P::Installing, P::Finished, P::Failed}) {
    Machine m(with_qa(phase, 0.2f));
    m.machine.clicked(220, 245);
    m.machine.key(Key::Enter);
    EXPECT_EQ(m.port.workers, 0);
    m.machine.advance(1000);
    EXPECT_EQ(m.port.destroyed, 0);
    m.machine.key(Key::Escape);
    EXPECT_EQ(m.port.destroyed, 1);
    EXPECT_EQ(m.state().exit_code, 8);
  }
}

TEST(SetupWindowStateTest, HitAreasAndPointer) {
  Machine m(with_qa(QaState::Phase::Idle));
  const std::tuple<float, float, Target> cases[] = {
      {400, 12, Target::CloseBox}, {428, 40, Target::CloseBox}, {399.9f, 20, Target::None},
      {128, 224, Target::Button},  {312, 266, Target::Button},  {312.1f, 250, Target::None},
      {220, 100, Target::None}};
  for (const auto& [x, y, target] : cases) {
    m.machine.pointer_moved(x, y);
    EXPECT_EQ(m.state().hover, target) << x << "," << y;
  }
  m.machine.pointer_moved(0, 320);
  EXPECT_FLOAT_EQ(m.state().pointer_x, -1.0f);
  EXPECT_FLOAT_EQ(m.state().pointer_y, 1.0f);
  m.machine.pointer_moved(305, 26);
  EXPECT_FLOAT_EQ(m.state().pointer_x, 0.5f);
  EXPECT_FLOAT_EQ(m.state().pointer_y, -0.5f);
  m.machine.clicked(414, 26);
  EXPECT_EQ(m.port.destroyed, 1);
}

TEST(SetupWindowStateTest, TheSystemCloseEndsAnyPhase) {
  Machine m({}, true);
  m.machine.key(Key::Enter);
  m.machine.close_requested();
  EXPECT_EQ(m.port.destroyed, 1);
  EXPECT_EQ(m.state().exit_code, 8);
}

}  // namespace
}  // namespace zanvel::installer
