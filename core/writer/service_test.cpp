#include "core/writer/service.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/runtime/clock.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;
using testing::replies;
using testing::text_field;

class WriterServiceTest : public testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    field_ = std::make_shared<desktop::MemoryField>();
    make_service(field_);
  }

  WriterViewState open(const FieldRecord& record) {
    field_->set_field(record);
    auto view = service::open_edit(*service_);
    EXPECT_TRUE(view) << view.error().debug();
    return view.value_or(WriterViewState{});
  }

  std::shared_ptr<desktop::MemoryField> field_;
};

TEST_F(WriterServiceTest, OpenEditPlacesTheFaceBesideTheField) {
  const WriterViewState view = open(text_field("hello", 5));
  EXPECT_TRUE(view.face_visible);
  EXPECT_EQ(view.caret, (ViewPoint{140, 220}));
  EXPECT_EQ(view.face_anchor, view.anchor);
  EXPECT_EQ(view.phase, FacePhase::Idle);
  EXPECT_EQ(std::get<EditMode>(view.mode).hint, kDraftHint);
  EXPECT_EQ(service_->subscribe().borrow(), view);

  service::set_outcome(*service_, "Done", std::nullopt);
  const auto status = service_->subscribe().borrow();
  EXPECT_FALSE(status.face_visible);
  EXPECT_EQ(status.caret, std::nullopt);
  EXPECT_TRUE(service_->is_editing());

  ASSERT_TRUE(settings_->set("zanvel.face.besideFields", json(false)));
  EXPECT_FALSE(open(text_field("hello", 5)).face_visible);
}

TEST_F(WriterServiceTest, OpenEditFailures) {
  struct Case {
    std::string name;
    std::optional<FieldRecord> field;
    std::optional<desktop::InputActionError> failure;
    WriterError error;
    std::string message;
  } cases[] = {
      {"no field", std::nullopt, std::nullopt, WriterError::no_field(), ""},
      {"port failure", text_field("x", 0), desktop::InputActionError::failed("focus", "gone"),
       WriterError::delivery("focus failed: gone"), ""},
      {"password", [] {
         FieldRecord f = text_field("", 0);
         f.is_password = true;
         return f;
       }(),
       std::nullopt, WriterError::password_field(), std::string(kPasswordFieldText)},
  };
  for (const auto& c : cases) {
    open(text_field("earlier", 0));
    service::set_outcome(*service_, "", std::nullopt);
    field_->set_field(c.field);
    field_->set_failure(c.failure);
    const auto opened = service::open_edit(*service_);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name;
    EXPECT_EQ(service_->last_message(), c.message) << c.name;
    field_->set_failure(std::nullopt);
  }
  EXPECT_FALSE(service_->is_editing());
}

TEST_F(WriterServiceTest, APasswordNoticeStandsByItsField) {
  FieldRecord secret = text_field("", 0);
  secret.is_password = true;
  secret.bounds = desktop::Rect{12, 340, 260, 24};
  field_->set_field(secret);
  ASSERT_FALSE(service::open_edit(*service_));
  const WriterViewState view = service_->subscribe().borrow();
  EXPECT_EQ(view.mode, WriterMode(StatusMode{std::string(kPasswordFieldText)}));
  EXPECT_EQ(view.anchor, secret.bounds);
}

TEST_F(WriterServiceTest, DismissingHidesOnlyTheStatusStillShown) {
  service::set_outcome(*service_, "Done", desktop::Rect{1, 2, 3, 4});
  EXPECT_FALSE(service::dismiss_status(*service_, "Something else"));
  EXPECT_EQ(service_->subscribe().borrow().mode, WriterMode(StatusMode{"Done"}));
  EXPECT_TRUE(service::dismiss_status(*service_, "Done"));
  const WriterViewState view = service_->subscribe().borrow();
  EXPECT_EQ(view.mode, WriterMode(HiddenMode{}));
  EXPECT_EQ(view.anchor, std::nullopt);
  EXPECT_EQ(service_->last_message(), "Done");

  // A bar opened since is never closed by the old notice's end.
  service::set_outcome(*service_, "Done", std::nullopt);
  open(text_field("hello", 5));
  EXPECT_FALSE(service::dismiss_status(*service_, "Done"));
  EXPECT_TRUE(service_->is_editing());
  EXPECT_TRUE(std::holds_alternative<EditMode>(service_->subscribe().borrow().mode));
}

TEST_F(WriterServiceTest, OpenEditClampsTheSelection) {
  open(text_field("\U0001F600abc", 3, 9));
  const auto session = service_->with_state([](WriterState& s) { return s.session; });
  ASSERT_TRUE(session);
  EXPECT_EQ(session->field.selection_start, 3u);
  EXPECT_EQ(session->field.selection_length, 1u);
}

TEST_F(WriterServiceTest, RefreshViewEndsListeningOrRepublishes) {
  auto receiver = service_->subscribe();
  service::refresh_view(*service_);
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_EQ(receiver.borrow_and_update(), WriterViewState{});

  open(text_field("x", 1));
  service_->with_state([](WriterState& s) {
    s.session->listening = true;
    s.session->mic_level = 0.7f;
    s.session->pending_question = "Which day?";
  });
  service::refresh_view(*service_);
  const WriterViewState view = receiver.borrow();
  const auto& edit = std::get<EditMode>(view.mode);
  EXPECT_FALSE(edit.listening);
  EXPECT_EQ(edit.mic_level, 0.0f);
  EXPECT_EQ(edit.hint, kAnswerHint);
}

TEST_F(WriterServiceTest, ResetRaisesTheGenerationAndKeepsTheStatusText) {
  open(text_field("x", 1));
  service::set_outcome(*service_, "shown", std::nullopt);
  const auto before = service_->with_state([](WriterState& s) { return s.generation; });
  service::reset(*service_);
  EXPECT_EQ(service_->with_state([](WriterState& s) { return s.generation; }), before + 1);
  EXPECT_FALSE(service_->is_editing());
  EXPECT_EQ(service_->last_message(), "shown");
  EXPECT_EQ(service_->subscribe().borrow(), WriterViewState{});
}

TEST_F(WriterServiceTest, SubmitWithoutAJob) {
  EXPECT_EQ(submit("hi"), std::optional<JobResult>(std::unexpected(WriterError::no_field())));
  open(text_field("draft", 5));
  EXPECT_FALSE(submit("   ").has_value());
  EXPECT_EQ(model_->last_request(), std::nullopt);
  service_->with_state([](WriterState& s) { s.session->pending_question = "Which?"; });
  EXPECT_FALSE(submit("", false, true).has_value());
  EXPECT_EQ(model_->last_request(), std::nullopt);
  EXPECT_TRUE(service_->is_editing());
}

TEST_F(WriterServiceTest, SubmitReadsTheFieldAgain) {
  open(text_field("0123456789ab", 12));
  field_->set_field(text_field("0123456789abcd", 12, 5));
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "XY"}}));
  EXPECT_TRUE(submit("shorter"));
  EXPECT_EQ(last_request()["selection"], "cd");
  EXPECT_EQ(last_request()["scope"], "selection");
  EXPECT_EQ(last_request()["input"], "shorter");

  open(text_field("draft", 5));
  field_->set_failure(desktop::InputActionError::failed("read", "gone"));
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "typed"}}));
  submit("say typed", true);
  EXPECT_EQ(last_request()["field_unreadable"], true);
  EXPECT_EQ(last_request()["dictated"], true);
  field_->set_failure(std::nullopt);
}

TEST_F(WriterServiceTest, SubmitOnAPasswordFieldResets) {
  open(text_field("draft", 5));
  FieldRecord secret = text_field("", 0);
  secret.is_password = true;
  field_->set_field(secret);
  EXPECT_EQ(submit("go"), std::optional<JobResult>(std::unexpected(WriterError::password_field())));
  EXPECT_FALSE(service_->is_editing());
  const auto view = service_->subscribe().borrow();
  EXPECT_EQ(view.mode, WriterMode(StatusMode{std::string(kPasswordFieldText)}));
  EXPECT_EQ(view.anchor, (desktop::Rect{100, 200, 300, 40}));
  EXPECT_EQ(model_->last_request(), std::nullopt);
}

// A field port that answers only after the writer's limit.
class HangingField final : public desktop::FieldPort {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return std::nullopt;
  }
  desktop::PortResult<void> write_text(const std::string&, const desktop::WriteMode&) override { return {}; }
  desktop::PortResult<void> put_on_clipboard(const std::string&) override { return {}; }
};

class WriterHangingFieldTest : public testing::WriterFixtureBase {};

TEST_F(WriterHangingFieldTest, ReadGivenUpAfterTheLimitCountsAsFailed) {
  make_service(std::make_shared<HangingField>());
  const auto started = std::chrono::steady_clock::now();
  const auto opened = service::open_edit(*service_);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), WriterError::delivery("reading the focused field failed: no answer within 2 s"));
}

// A memory field that tells focus moves, and counts its reads.
class MovingFocusField final : public desktop::MemoryField {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    auto read = MemoryField::read_focused_field();
    const std::lock_guard lock(mutex_);
    ++reads_;
    read_.notify_all();
    return read;
  }
  bool watch_focus(std::function<void()> moved) override {
    const std::lock_guard lock(mutex_);
    moved_ = std::move(moved);
    return true;
  }
  void wait_for_reads(int count) {
    std::unique_lock lock(mutex_);
    read_.wait(lock, [&] { return reads_ >= count; });
  }
  void move_focus_to(FieldRecord record) {
    set_field(std::move(record));
    std::function<void()> moved;
    {
      const std::lock_guard lock(mutex_);
      moved = moved_;
    }
    if (moved) moved();
  }

 private:
  std::mutex mutex_;
  std::condition_variable read_;
  int reads_ = 0;
  std::function<void()> moved_;
};

class WriterFocusReturnTest : public testing::WriterFixtureBase {};

// Right after the hand-back the focus may still be the bar's own field: the job waits for the
// edited window's field.
TEST_F(WriterFocusReturnTest, ASubmitTakesTheFieldOnceTheFocusIsBackInTheEditedWindow) {
  auto field = std::make_shared<MovingFocusField>();
  make_service(field);
  field->set_field(text_field("draft", 5));
  ASSERT_TRUE(service::open_edit(*service_));
  FieldRecord bar = text_field("", 0);
  bar.window_key = "pid:1";
  field->set_field(bar);
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "Draft."}}));
  std::thread editor([&] {
    field->wait_for_reads(2);
    field->move_focus_to(text_field("draft", 5));
  });
  EXPECT_TRUE(submit("fix it"));
  editor.join();
  EXPECT_EQ(last_request()["app"], "pid:9");
  ASSERT_EQ(field->writes().size(), 1u);
  EXPECT_EQ(field->writes()[0].text, "Draft.");
}

// On a loaded desktop the edited window's program can mark its field again well after the first
// limit, while no field has the focus: the job waits for that move and types there.
TEST_F(WriterFocusReturnTest, ASubmitWaitsPastTheFirstLimitWhileNoFieldHasTheFocus) {
  runtime::clock::pause();
  struct Resume {
    ~Resume() { runtime::clock::resume(); }
  } resume_after;
  auto field = std::make_shared<MovingFocusField>();
  make_service(field);
  field->set_field(text_field("draft", 5));
  ASSERT_TRUE(service::open_edit(*service_));
  field->set_field(std::nullopt);
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "Draft."}}));
  std::thread editor([&] {
    field->wait_for_reads(2);
    runtime::clock::advance(service::kFieldReturnLimit + std::chrono::milliseconds(500));
    field->move_focus_to(text_field("draft", 5));
  });
  EXPECT_TRUE(submit("fix it"));
  editor.join();
  ASSERT_EQ(field->writes().size(), 1u);
  EXPECT_EQ(field->writes()[0].text, "Draft.");
}

}  // namespace
}  // namespace zanvel::writer
