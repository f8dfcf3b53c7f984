#include "core/writer/execute.h"

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer {
namespace {

using desktop::WriteMode;
using nlohmann::json;
using testing::replies;
using testing::text_field;
using testing::unreadable_field;

class WriterJobTest : public testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    field_ = std::make_shared<desktop::MemoryField>();
    make_service(field_);
  }

  JobResult run_on(const FieldRecord& record, json reply, std::optional<std::string> input = std::nullopt) {
    field_->set_field(record);
    model_->set_reply(replies(std::move(reply)));
    return run_job(record, std::move(input));
  }

  std::shared_ptr<desktop::MemoryField> field_;
};

TEST_F(WriterJobTest, SpanAndModeByScopeAndOperation) {
  struct Case {
    std::string name;
    FieldRecord field;
    std::optional<std::string> input;
    json reply;
    std::optional<desktop::MemoryField::Write> write;
    Applied applied;
  } cases[] = {
      {"selection in the middle", text_field("Hi team, lunch", 3, 4), std::nullopt,
       json{{"operation", "replace"}, {"text", "folks"}}, {{"folks", WriteMode::over_selection()}},
       {WriterScope::Selection, false, 5}},
      {"ask on the second line", text_field("a\n/f capital of Peru?\nc", 5), std::nullopt,
       json{{"operation", "replace"}, {"text", "Lima"}}, {{"a\nLima\nc", WriteMode::whole_value()}},
       {WriterScope::Ask, false, 4}},
      {"draft replace", text_field("teh cat", 7), std::nullopt, json{{"operation", "replace"}, {"text", "the cat"}},
       {{"the cat", WriteMode::whole_value()}}, {WriterScope::Draft, false, 7}},
      {"draft continuation", text_field("I'll call", 9), std::nullopt,
       json{{"operation", "replace"}, {"text", "I'll call you"}}, {{" you", WriteMode::over_selection()}},
       {WriterScope::Draft, true, 4}},
      {"edit insert at the caret", text_field("hello", 2), "add world", json{{"operation", "insert"}, {"text", "XY"}},
       {{"XY", WriteMode::over_selection()}}, {WriterScope::Edit, true, 2}},
      {"reply on an empty field", text_field("", 0), std::nullopt, json{{"operation", "replace"}, {"text", "Sure!"}},
       {{"Sure!", WriteMode::whole_value()}}, {WriterScope::Reply, false, 5}},
      {"unreadable with typed text", unreadable_field(), std::nullopt,
       json{{"operation", "replace"}, {"text", "x"}, {"typed", "1234567"}}, {{"x", WriteMode::erase_then_type(7)}},
       {WriterScope::Reply, false, 1}},
      {"same text writes nothing", text_field("All good.", 9), std::nullopt,
       json{{"operation", "replace"}, {"text", "All good."}}, std::nullopt, {WriterScope::Draft, false, 9}},
  };
  for (const auto& c : cases) {
    const std::size_t before = field_->writes().size();
    const JobResult result = run_on(c.field, c.reply, c.input);
    ASSERT_TRUE(result) << c.name << ": " << result.error().debug();
    EXPECT_EQ(std::get<Applied>(*result), c.applied) << c.name;
    const auto writes = field_->writes();
    if (!c.write) {
      EXPECT_EQ(writes.size(), before) << c.name;
      continue;
    }
    ASSERT_EQ(writes.size(), before + 1) << c.name;
    EXPECT_EQ(writes.back().text, c.write->text) << c.name;
    EXPECT_EQ(writes.back().mode, c.write->mode) << c.name;
    EXPECT_FALSE(service_->is_busy()) << c.name;
    EXPECT_TRUE(std::holds_alternative<HiddenMode>(service_->subscribe().borrow().mode)) << c.name;
  }
}

TEST_F(WriterJobTest, RefusalsEndAsStatusWithNothingWritten) {
  struct Case {
    json reply;
    WriterError error;
  } cases[] = {
      {json{{"operation", "replace"}, {"text", "\u200B  \u200B"}}, WriterError::empty_reply()},
      {json{{"operation", "replace"}, {"text", "   "}}, WriterError::empty_reply()},
      {json{{"operation", "none"}, {"text", "nothing to fix"}}, WriterError::nothing_to_write("nothing to fix")},
      {json{{"operation", "insert"}, {"text", "x"}}, WriterError::bad_operation()},
  };
  for (const auto& c : cases) {
    const JobResult result = run_on(text_field("", 0), c.reply);
    EXPECT_EQ(result, JobResult(std::unexpected(c.error))) << c.reply.dump();
    EXPECT_FALSE(service_->is_busy());
    EXPECT_EQ(service_->last_message(), c.error.message());
  }
  EXPECT_TRUE(field_->writes().empty());
}

TEST_F(WriterJobTest, ModelErrorIsShownAndClearsBusy) {
  field_->set_field(text_field("hi", 2));
  const JobResult result = run_job(text_field("hi", 2));  // no handler set
  EXPECT_EQ(result, JobResult(std::unexpected(WriterError::model("no scripted handler"))));
  EXPECT_FALSE(service_->is_busy());
  EXPECT_EQ(service_->subscribe().borrow().mode, WriterMode(StatusMode{"no scripted handler"}));
}

TEST_F(WriterJobTest, ChangedFieldGetsTheTextOnTheClipboardInstead) {
  struct Case {
    std::string name;
    FieldRecord job_field;
    std::optional<FieldRecord> now;
    std::string text;
  } cases[] = {
      {"text changed", text_field("draft", 5), text_field("draft!", 6), "Draft."},
      {"selection moved", text_field("draft", 5), text_field("draft", 2), "Draft."},
      {"other window", text_field("draft", 5),
       [] {
         FieldRecord f = text_field("draft", 5);
         f.window_key = "pid:10";
         return f;
       }(),
       "Draft."},
      {"no field any more", text_field("draft", 5), std::nullopt, "Draft."},
      {"line break into an unreadable field", unreadable_field(), unreadable_field(), "ls\nrm -rf x"},
  };
  for (const auto& c : cases) {
    field_->set_field(c.job_field);
    model_->set_reply([this, now = c.now, text = c.text](const json&) -> std::expected<json, WriterError> {
      field_->set_field(now);
      return json{{"operation", "replace"}, {"text", text}};
    });
    const JobResult result = run_job(c.job_field);
    EXPECT_EQ(result, JobResult(std::unexpected(WriterError::delivery(std::string(kClipboardInsteadText))))) << c.name;
    EXPECT_EQ(field_->clipboard(), c.text) << c.name;
    EXPECT_FALSE(service_->is_busy()) << c.name;
  }
  EXPECT_TRUE(field_->writes().empty());
}

TEST_F(WriterJobTest, SecondJobWhileOneRunsIsBusyAndChangesNothing) {
  ASSERT_TRUE(service_->start_job(desktop::Rect{1, 2, 3, 4}));
  const auto before = service_->subscribe().borrow();
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "x"}}));
  EXPECT_EQ(run_job(text_field("a", 1)), JobResult(std::unexpected(WriterError::busy())));
  const auto opened = service::open_edit(*service_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), WriterError::busy());
  EXPECT_EQ(service_->subscribe().borrow(), before);
  EXPECT_TRUE(std::holds_alternative<ThinkingMode>(before.mode));
  EXPECT_EQ(model_->last_request(), std::nullopt);
}

TEST_F(WriterJobTest, CancelWhileTheModelWorksDropsTheReply) {
  field_->set_field(text_field("keep", 4));
  model_->set_reply([this](const json&) -> std::expected<json, WriterError> {
    service::reset(*service_);
    return json{{"operation", "replace"}, {"text", "overwritten"}};
  });
  EXPECT_EQ(run_job(text_field("keep", 4)), JobResult(Cancelled{}));
  EXPECT_TRUE(field_->writes().empty());
  EXPECT_FALSE(service_->is_busy());
  EXPECT_TRUE(std::holds_alternative<HiddenMode>(service_->subscribe().borrow().mode));
}

TEST_F(WriterJobTest, ClarifyingKeepsTheJobForTheAnswer) {
  field_->set_field(text_field("", 0));
  model_->set_reply(scripted::one_question());
  EXPECT_EQ(run_job(text_field("", 0), "reply to Ana"), JobResult(Clarifying{"11:00 or 2:30?", 1}));
  const auto view = service_->subscribe().borrow();
  const auto& edit = std::get<EditMode>(view.mode);
  EXPECT_EQ(edit.hint, kAnswerHint);
  EXPECT_EQ(edit.clarify_question, "11:00 or 2:30?");
  EXPECT_EQ(edit.clarify_messages, (std::vector<ClarifyMessage>{{"reply to Ana", true}}));
  EXPECT_FALSE(service_->is_busy());

  const auto answered = submit("  2:30 ");
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ(last_request()["input"], "reply to Ana");
  EXPECT_EQ(last_request()["clarifications"], json::array({{{"answer", "2:30"}, {"question", "11:00 or 2:30?"}}}));
}

TEST_F(WriterJobTest, ThirdQuestionIsRefused) {
  field_->set_field(text_field("", 0));
  model_->set_reply(scripted::always_asks());
  EXPECT_TRUE(run_job(text_field("", 0), "warmer"));
  EXPECT_EQ(submit("shorter"), std::optional<JobResult>(Clarifying{"Shorter or warmer?", 2}));
  EXPECT_EQ(submit("warmer"), std::optional<JobResult>(std::unexpected(WriterError::clarify_limit("Shorter or warmer?"))));
  EXPECT_FALSE(service_->is_editing());
}

TEST_F(WriterJobTest, StyleAndMemoryReachTheRequest) {
  memory_.set_core("Signs off with -A");
  field_->set_field(text_field("", 0));
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "ok"}}));
  EXPECT_TRUE(run_job(text_field("", 0)));
  EXPECT_NE(last_request()["style"].get<std::string>().find("Signs off with -A"), std::string::npos);
  EXPECT_EQ(last_request()["window"], "");
}

// A field whose text reads but whose writes are refused.
class RefusingField final : public desktop::FieldPort {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override { return text_field("", 0); }
  desktop::PortResult<void> write_text(const std::string&, const WriteMode&) override {
    return std::unexpected(desktop::InputActionError::failed("typing", "the field refused"));
  }
  desktop::PortResult<void> put_on_clipboard(const std::string&) override { return {}; }
};

class WriterRefusedWriteTest : public testing::WriterFixtureBase {};

TEST_F(WriterRefusedWriteTest, RefusedWriteIsDelivery) {
  make_service(std::make_shared<RefusingField>());
  model_->set_reply(replies(json{{"operation", "replace"}, {"text", "hi"}}));
  EXPECT_EQ(run_job(text_field("", 0)),
            JobResult(std::unexpected(WriterError::delivery("typing failed: the field refused"))));
  EXPECT_FALSE(service_->is_busy());
}

}  // namespace
}  // namespace zanvel::writer
