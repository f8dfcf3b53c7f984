#include "app/writer_bridge/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/context/context.h"
#include "app/island/live_state.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/writer_bridge/practice.h"
#include "core/desktop/memory_ports.h"
#include "core/runtime/task.h"
#include "core/util/test_scratch.h"
#include "core/writer/dictation_doubles_for_tests.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer_bridge {
namespace {

using agent::TalkGesture;
using Json = nlohmann::ordered_json;
using writer::testing::text_field;

// An onboarding at one tutorial step that waits for `action`: it records what it is told and
// counts its emits; a practice done completes the step.
class TourAtStep final : public OnboardingPractice, public LockedTour {
 public:
  TourAtStep(int step, std::string action) : step(step), action_(std::move(action)) {}
  void with_tour(shell::Shell&, const std::function<bool(LockedTour&)>& report) override {
    if (report(*this)) ++emits;
  }
  int stage() const override { return kTutorialStage; }
  int tutorial_step() const override { return step; }
  void add_completed_step(int) override {}
  bool begin_action(std::string_view action) override {
    if (action != action_) return false;
    ++begun;
    return true;
  }
  bool finish_action(std::string_view action, const std::optional<std::string>& failure) override {
    if (action != action_) return false;
    done = !failure;
    this->failure = failure;
    return true;
  }
  void fail_step(int, const std::string& failure) override { this->failure = failure; }

  int step;
  int emits = 0;
  int begun = 0;
  bool done = false;
  std::optional<std::string> failure;

 private:
  std::string action_;
};

// A field port that tells focus moves and, when made to, field changes (a focus move is one too)
// when the test says so, and counts its reads.
class WatchingField final : public desktop::MemoryField {
 public:
  explicit WatchingField(bool tells_field_changes) : tells_field_changes_(tells_field_changes) {}

  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    ++reads;
    return MemoryField::read_focused_field();
  }
  bool watch_focus(std::function<void()> moved) override {
    std::lock_guard lock(mutex);
    moved_ = std::move(moved);
    return true;
  }
  bool watch_field(std::function<void()> changed) override {
    if (!tells_field_changes_) return false;
    std::lock_guard lock(mutex);
    changed_ = std::move(changed);
    return true;
  }
  void move_focus() {
    tell(&WatchingField::moved_);
    tell(&WatchingField::changed_);
  }
  void change_field() { tell(&WatchingField::changed_); }

  std::atomic<int> reads = 0;

 private:
  void tell(std::function<void()> WatchingField::*watcher) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex);
      call = this->*watcher;
    }
    if (call) call();
  }

  const bool tells_field_changes_;
  std::mutex mutex;
  std::function<void()> moved_;
  std::function<void()> changed_;
};

// The writer's commands and gestures in an app with a shell, on the test display.
class WriterBridgeTest : public writer::testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    WriterFixtureBase::SetUp();
    field_ = std::make_shared<desktop::MemoryField>();
    field_->set_field(text_field("hello", 5));
    make_service(field_, transcriber_);
    auto context = context::build_context();
    ASSERT_TRUE(context);
    auto built = shell::Shell::create(context::shell_config(*context, [](auto, auto) {}));
    ASSERT_TRUE(built);
    app_ = std::move(*built);
    bridge_ = std::make_shared<WriterBridge>(service_, microphone_);
    auto table = std::make_shared<commands::CommandTable>();
    add_writer_commands(*table);
    dispatcher_ = std::make_shared<commands::Dispatcher>(
        table, commands::CoreHandles{&app_->states(), app_.get(), runtime_.get()});
  }

  void TearDown() override {
    if (runtime_) runtime_->shutdown();
  }

  void manage_bridge() { ASSERT_TRUE(app_->states().manage(bridge_)); }

  // One command, its reply awaited while the main loop runs.
  commands::CommandResult call(std::string name, Json args = Json::object()) {
    auto result = std::make_shared<std::optional<commands::CommandResult>>();
    auto mutex = std::make_shared<std::mutex>();
    shell::InvokeRequest request{std::move(name), std::move(args), "writer"};
    EXPECT_TRUE(dispatcher_->handle(std::move(request), [result, mutex](commands::CommandResult reply) {
      std::lock_guard lock(*mutex);
      *result = std::move(reply);
    }));
    const bool replied = shell::testing::pump_until([&] {
      std::lock_guard lock(*mutex);
      return result->has_value();
    });
    if (!replied) return std::unexpected(std::string("no reply"));
    return std::move(**result);
  }

  void gesture(TalkGesture g) {
    auto task = runtime::spawn(*runtime_, handle_gesture(*app_, bridge_, g));
    ASSERT_TRUE(shell::testing::pump_until([&] { return task.is_finished(); }));
  }

  writer::WriterViewState view() { return service_->subscribe().borrow(); }

  std::shared_ptr<desktop::MemoryField> field_;
  std::shared_ptr<writer::testing::FakeMicrophone> microphone_ = std::make_shared<writer::testing::FakeMicrophone>();
  std::shared_ptr<writer::testing::FakeTranscriber> transcriber_ = std::make_shared<writer::testing::FakeTranscriber>();
  std::unique_ptr<shell::Shell> app_;
  std::shared_ptr<WriterBridge> bridge_;
  std::shared_ptr<commands::Dispatcher> dispatcher_;
};

// With no field to sit beside, the face tick reads once and then sleeps until the focus moves or
// the writer shows its bar; beside a field it keeps its pace.
TEST_F(WriterBridgeTest, TheFaceTickSleepsWithoutAFieldUntilTheFocusMovesOrTheBarShows) {
  auto field = std::make_shared<WatchingField>(false);
  make_service(field, transcriber_);
  runtime::spawn(*runtime_, run_face_tick(*app_, *runtime_, service_));
  const auto reads_reach = [&](int count) {
    return shell::testing::pump_until([&] { return field->reads.load() >= count; });
  };
  ASSERT_TRUE(reads_reach(1));
  std::this_thread::sleep_for(4 * kFaceTickPeriod);
  EXPECT_EQ(field->reads.load(), 1) << "no field: the tick must rest";

  field->set_field(text_field("hello", 5));
  field->move_focus();
  ASSERT_TRUE(reads_reach(4)) << "beside a field the face follows it at its pace";
  EXPECT_TRUE(view().face_visible);

  field->set_field(std::nullopt);
  ASSERT_TRUE(shell::testing::pump_until([&] { return !view().face_visible; }));
  std::this_thread::sleep_for(2 * kFaceTickPeriod);
  const int resting = field->reads.load();
  std::this_thread::sleep_for(4 * kFaceTickPeriod);
  EXPECT_EQ(field->reads.load(), resting);

  service_->change_and_publish([](writer::WriterState& state) { state.view.mode = writer::ThinkingMode{}; });
  EXPECT_TRUE(reads_reach(resting + 1)) << "the bar wakes the tick";
}

// Where the port tells field changes, a face beside a field with the agent idle reads once and
// rests; a field change, a focus move or the agent's look wakes it, and while the agent is not
// idle it follows at its pace.
TEST_F(WriterBridgeTest, TheFaceBesideAFieldRestsUntilTheFieldOrTheAgentChanges) {
  auto live = std::make_shared<island::LiveAppState>(island::AppState{}, [](const island::AppState&) {});
  island::manage_live_state(*app_, live);
  auto field = std::make_shared<WatchingField>(true);
  field->set_field(text_field("hello", 5));
  make_service(field, transcriber_);
  runtime::spawn(*runtime_, run_face_tick(*app_, *runtime_, service_));
  const auto reads_reach = [&](int count) {
    return shell::testing::pump_until([&] { return field->reads.load() >= count; });
  };
  const auto rests = [&] {
    const int before = field->reads.load();
    std::this_thread::sleep_for(4 * kFaceTickPeriod);
    return field->reads.load() == before;
  };
  ASSERT_TRUE(reads_reach(1));
  ASSERT_TRUE(shell::testing::pump_until([&] { return view().face_visible; }));
  EXPECT_TRUE(rests()) << "beside a field with the agent idle the tick must rest";

  auto moved = text_field("hello!", 6);
  moved.bounds = desktop::Rect{400, 500, 300, 60};
  field->set_field(moved);
  field->change_field();
  ASSERT_TRUE(shell::testing::pump_until([&] { return view().face_anchor == moved.bounds; }))
      << "a field change moves the face";
  EXPECT_TRUE(rests());

  field->set_field(text_field("hello", 5));
  field->move_focus();
  ASSERT_TRUE(shell::testing::pump_until([&] { return view().face_anchor == text_field("hello", 5).bounds; }))
      << "a focus move moves the face";
  EXPECT_TRUE(rests());

  const int before_listening = field->reads.load();
  live->update([](island::AppState& state) {
    state.phase = island::AgentPhase::Listening;
    state.mic_level = 0.5;
  });
  ASSERT_TRUE(shell::testing::pump_until([&] { return view().phase == writer::FacePhase::Listening; }));
  EXPECT_TRUE(reads_reach(before_listening + 4)) << "while the agent listens the face follows at its pace";

  live->update([](island::AppState& state) {
    state.phase = island::AgentPhase::Idle;
    state.mic_level = 0;
  });
  ASSERT_TRUE(shell::testing::pump_until([&] { return view().phase == writer::FacePhase::Idle; }));
  std::this_thread::sleep_for(kFaceTickPeriod);
  EXPECT_TRUE(rests()) << "the agent idle again, the tick rests again";

  const int resting = field->reads.load();
  service_->change_and_publish([](writer::WriterState& state) { state.view.mode = writer::ThinkingMode{}; });
  EXPECT_TRUE(reads_reach(resting + 1)) << "the bar wakes the tick";
}

TEST_F(WriterBridgeTest, EditOpensTheBarAndIsIgnoredWhileBusy) {
  gesture(TalkGesture::Edit);
  ASSERT_TRUE(std::holds_alternative<writer::EditMode>(view().mode));

  ASSERT_TRUE(service_->start_job(std::nullopt));
  const auto busy = view();
  gesture(TalkGesture::Edit);
  EXPECT_EQ(view(), busy);
  EXPECT_NE(util::testing::log_text().find("writer: open_edit ignored: The writer is busy in that field."),
            std::string::npos);
}

TEST_F(WriterBridgeTest, PracticeIsReportedAndTheGestureStillActs) {
  auto tour = std::make_shared<TourAtStep>(kEditText, "twice");
  ASSERT_TRUE(app_->states().manage<OnboardingPractice>(tour));
  gesture(TalkGesture::Edit);
  EXPECT_EQ(tour->emits, 1);
  EXPECT_EQ(tour->begun, 1);
  EXPECT_FALSE(tour->done) << "opening the bar changed nothing yet";
  EXPECT_TRUE(std::holds_alternative<writer::EditMode>(view().mode));
}

// A local model that answers the writer in prose.
writer::ScriptedHandler not_json() {
  return [](const nlohmann::json&) -> std::expected<nlohmann::json, writer::WriterError> {
    return std::unexpected(writer::WriterError::model("Model qwen3:8b did not return JSON (24 chars)"));
  };
}

// The practice boxes' steps learn what the writer did: done only once the text was written, and
// a failure's own words otherwise.
TEST_F(WriterBridgeTest, PracticeStepsLearnTheJobsOutcome) {
  manage_bridge();

  auto edit = std::make_shared<TourAtStep>(kEditText, "twice");
  ASSERT_TRUE(app_->states().manage<OnboardingPractice>(edit));
  model_->set_reply(not_json());
  gesture(TalkGesture::Edit);
  EXPECT_FALSE(call("writer_submit", {{"instruction", "make it fancy"}, {"dictated", false}, {"guessIfEmpty", false}}));
  EXPECT_FALSE(edit->done);
  EXPECT_EQ(edit->failure, "Model qwen3:8b did not return JSON (24 chars)");
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  EXPECT_TRUE(call("writer_submit", {{"instruction", "make it fancy"}, {"dictated", false}, {"guessIfEmpty", false}}));
  EXPECT_TRUE(edit->done);
  EXPECT_FALSE(edit->failure);
}

TEST_F(WriterBridgeTest, AnEmailDraftThatFailedIsNotDone) {
  manage_bridge();
  auto email = std::make_shared<TourAtStep>(kEmailDraft, "tap");
  ASSERT_TRUE(app_->states().manage<OnboardingPractice>(email));
  model_->set_reply(not_json());
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::SendEdit);
  EXPECT_EQ(email->begun, 1);
  EXPECT_FALSE(email->done);
  EXPECT_EQ(email->failure, "Model qwen3:8b did not return JSON (24 chars)");
  EXPECT_TRUE(field_->writes().empty());

  // Sent again from the bar with Enter, it is written: now it is done.
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  EXPECT_TRUE(call("writer_submit", {{"instruction", ""}, {"dictated", false}, {"guessIfEmpty", true}}));
  EXPECT_EQ(field_->writes().size(), 1u);
  EXPECT_TRUE(email->done);
  EXPECT_FALSE(email->failure);
}

TEST_F(WriterBridgeTest, ADictationWithoutAMicrophoneIsNotDone) {
  manage_bridge();
  auto dictation = std::make_shared<TourAtStep>(kDictation, "dictate");
  ASSERT_TRUE(app_->states().manage<OnboardingPractice>(dictation));
  microphone_->open_error = "no input device";
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::DictationStarted);
  gesture(TalkGesture::DictationSubmitted);
  EXPECT_FALSE(dictation->done);
  ASSERT_TRUE(dictation->failure);
  EXPECT_NE(dictation->failure->find("no input device"), std::string::npos) << *dictation->failure;

  microphone_->open_error.reset();
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::DictationStarted);
  microphone_->say(std::vector<float>(1600, 0.2f), 0.5f);
  gesture(TalkGesture::DictationSubmitted);
  EXPECT_TRUE(dictation->done);
  EXPECT_FALSE(dictation->failure);
}

TEST_F(WriterBridgeTest, SendEditSubmitsTheDraftAndEmptiesItFirst) {
  manage_bridge();
  model_->set_reply(writer::scripted::replace_after_hook([this] { bridge_->set_draft("typed meanwhile"); }));
  gesture(TalkGesture::Edit);
  bridge_->set_draft("make it short");
  gesture(TalkGesture::SendEdit);
  EXPECT_NE(last_request().dump().find("make it short"), std::string::npos) << last_request().dump();
  EXPECT_EQ(bridge_->take_draft(), "typed meanwhile");
  ASSERT_EQ(field_->writes().size(), 1u);
  EXPECT_EQ(field_->writes()[0].text, "Replaced while away");
}

TEST_F(WriterBridgeTest, SendEditWithAnEmptyDraftLetsTheWriterGuess) {
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::SendEdit);
  ASSERT_TRUE(model_->last_request());
  ASSERT_EQ(field_->writes().size(), 1u);
  EXPECT_EQ(field_->writes()[0].text, "Yes, 12 works!");
}

TEST_F(WriterBridgeTest, DictationStartsAndLeavesListeningInTheOpenBar) {
  auto views = service_->subscribe();
  gesture(TalkGesture::DictationStarted);
  EXPECT_FALSE(views.has_changed());

  gesture(TalkGesture::Edit);
  gesture(TalkGesture::DictationStarted);
  auto listening = std::get<writer::EditMode>(view().mode);
  EXPECT_TRUE(listening.listening);
  EXPECT_EQ(listening.hint, writer::kListeningHint);
  EXPECT_EQ(listening.hint.size(), 64u);
  EXPECT_EQ(view().phase, writer::FacePhase::Listening);
  EXPECT_TRUE(view().face_visible);

  gesture(TalkGesture::DictationDiscarded);
  auto discarded = std::get<writer::EditMode>(view().mode);
  EXPECT_FALSE(discarded.listening);
  EXPECT_EQ(discarded.hint, writer::kDraftHint);

  ASSERT_TRUE(settings_->set(std::string(writer::kBesideFieldsSetting), nlohmann::json(false)));
  gesture(TalkGesture::DictationStarted);
  EXPECT_EQ(std::get<writer::EditMode>(view().mode).hint, writer::kListeningHint);
  EXPECT_FALSE(view().face_visible);
}

TEST_F(WriterBridgeTest, ADictationIsSubmittedOrDroppedByTheCancelCommand) {
  manage_bridge();
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::DictationStarted);
  ASSERT_TRUE(microphone_->is_open());
  microphone_->say(std::vector<float>(640, 0.4f), 0.4f);
  EXPECT_EQ(call("writer_dictate_cancel"), Json(nullptr));
  EXPECT_FALSE(microphone_->is_open());
  EXPECT_FALSE(std::get<writer::EditMode>(view().mode).listening);

  gesture(TalkGesture::DictationStarted);
  microphone_->say(std::vector<float>(640, 0.2f), 0.2f);
  gesture(TalkGesture::DictationSubmitted);
  ASSERT_EQ(transcriber_->heard.size(), 1u);
  EXPECT_EQ(transcriber_->heard[0], std::vector<float>(640, 0.2f));
  EXPECT_EQ(last_request()["input"], "move it to Thursday");
  EXPECT_EQ(last_request()["dictated"], true);
  ASSERT_EQ(field_->writes().size(), 1u);

  // A submit without listening does nothing.
  gesture(TalkGesture::DictationSubmitted);
  EXPECT_EQ(transcriber_->heard.size(), 1u);
}

TEST_F(WriterBridgeTest, ADictationAtItsLengthLimitIsSubmittedWithoutTheKey) {
  manage_bridge();
  model_->set_reply(writer::scripted::plain_replace());
  gesture(TalkGesture::Edit);
  gesture(TalkGesture::DictationStarted);
  const std::vector<float> chunk(16000, 0.2f);
  for (std::size_t heard = 0; heard < writer::kMaxDictationSamples; heard += chunk.size()) {
    microphone_->say(chunk, 0.2f);
  }
  ASSERT_TRUE(shell::testing::pump_until([&] { return field_->writes().size() == 1; }));
  EXPECT_FALSE(microphone_->is_open());
  ASSERT_EQ(transcriber_->heard.size(), 1u);
  EXPECT_EQ(transcriber_->heard[0].size(), writer::kMaxDictationSamples);
  EXPECT_EQ(last_request()["dictated"], true);
}

TEST_F(WriterBridgeTest, CommandsNeedTheBridge) {
  for (const char* command : {"writer_state", "writer_cancel", "writer_dictate_cancel"}) {
    auto result = call(command);
    ASSERT_FALSE(result) << command;
    EXPECT_EQ(result.error(), commands::missing_state_error(command, "bridge")) << command;
  }
  manage_bridge();
  EXPECT_FALSE(call("writer_submit", {{"instruction", "x"}, {"dictated", false}}));
  EXPECT_FALSE(call("writer_draft_changed", {{"draft", 4}}));
}

TEST_F(WriterBridgeTest, DraftStateAndCancel) {
  manage_bridge();
  ASSERT_TRUE(call("writer_draft_changed", {{"draft", "warmer"}}));
  EXPECT_EQ(bridge_->take_draft(), "warmer");

  gesture(TalkGesture::Edit);
  auto state = call("writer_state");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["mode"]["kind"], "edit");
  EXPECT_EQ((*state)["mode"]["hint"], writer::kDraftHint);

  bridge_->set_draft("dropped");
  EXPECT_EQ(call("writer_cancel"), Json(nullptr));
  EXPECT_EQ(bridge_->take_draft(), "");
  EXPECT_TRUE(std::holds_alternative<writer::HiddenMode>(view().mode));
}

TEST_F(WriterBridgeTest, SubmitFailsWithTheWritersMessage) {
  manage_bridge();
  // No edit bar is open.
  auto result = call("writer_submit", {{"instruction", "fix"}, {"dictated", false}, {"guessIfEmpty", false}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), writer::WriterError::no_field().message());

  gesture(TalkGesture::Edit);
  model_->set_reply(writer::scripted::plain_replace());
  bridge_->set_draft("fix");
  EXPECT_EQ(call("writer_submit", {{"instruction", "fix"}, {"dictated", false}, {"guessIfEmpty", false}}),
            Json(nullptr));
  EXPECT_EQ(bridge_->take_draft(), "");
  ASSERT_EQ(field_->writes().size(), 1u);
  EXPECT_EQ(field_->writes()[0].text, "Yes, 12 works!");
}

}  // namespace
}  // namespace zanvel::writer_bridge
