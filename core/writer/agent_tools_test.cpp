#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/writer/fixture.h"
#include "core/writer/selftest_flows.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;
using testing::text_field;

class WriterAgentToolsTest : public testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    field_ = std::make_shared<desktop::MemoryField>();
    make_service(field_);
  }
  std::shared_ptr<desktop::MemoryField> field_;
};

TEST_F(WriterAgentToolsTest, EditBarContextByAge) {
  using std::chrono::seconds;
  EXPECT_EQ(service_->edit_bar_context(), "");
  const auto at = std::chrono::system_clock::now();
  service_->with_state([&](WriterState& s) { s.edit_bar = EditBarRecord{"key AKIAABCDEFGHIJKLMNOP", "Mail", at}; });
  const std::string tail = ": \"key [redacted]\". When they ask you to type what they told you, write these words with write_text.";
  const std::string head = "\n\nWhat the user last said or typed in the edit bar ";
  struct Case {
    std::chrono::system_clock::duration after;
    std::string text;
  } cases[] = {
      {seconds(0), head + "just now in Mail" + tail},   {seconds(59), head + "just now in Mail" + tail},
      {seconds(60), head + "1 min ago in Mail" + tail}, {seconds(899), head + "14 min ago in Mail" + tail},
      {seconds(900), ""},                               {-seconds(1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(service_->edit_bar_context_at(at + c.after), c.text);

  service_->with_state([&](WriterState& s) { s.edit_bar->window_title.clear(); });
  EXPECT_EQ(service_->edit_bar_context_at(at), head + "just now" + tail);
}

TEST_F(WriterAgentToolsTest, SubmitKeepsOnlyNonBlankInstructions) {
  field_->set_field(text_field("x", 1));
  ASSERT_TRUE(service::open_edit(*service_));
  model_->set_reply(scripted::always_asks());
  submit("first words");
  EXPECT_NE(service_->edit_bar_context().find("\"first words\""), std::string::npos);
  EXPECT_NE(service_->edit_bar_context().find(" in Notes"), std::string::npos);
  submit("   ");
  EXPECT_NE(service_->edit_bar_context().find("\"first words\""), std::string::npos);
  service::reset(*service_);
  EXPECT_NE(service_->edit_bar_context().find("\"first words\""), std::string::npos);
}

TEST_F(WriterAgentToolsTest, ReadFieldTool) {
  FieldRecord secret = text_field("", 0);
  secret.is_password = true;
  FieldRecord unreadable = text_field("", 0);
  unreadable.readable = false;
  struct Case {
    std::optional<FieldRecord> field;
    json expected;
  } cases[] = {
      {std::nullopt, json{{"error", kNoFieldText}}},
      {secret, json{{"error", kNoFieldText}}},
      {unreadable,
       json{{"app", "Notes"},
            {"note", "This field's text can't be read; look at the screen instead. write_text still inserts at the cursor."}}},
      {text_field("Hi \U0001F600 team", 3, 3), json{{"app", "Notes"}, {"text", "Hi \U0001F600 team"}, {"selected", "\U0001F600 t"}}},
      {text_field("abc", 9, 2), json{{"app", "Notes"}, {"text", "abc"}, {"selected", ""}}},
  };
  for (const auto& c : cases) {
    field_->set_field(c.field);
    EXPECT_EQ(service_->read_field_tool(), c.expected) << c.expected.dump();
  }
}

TEST_F(WriterAgentToolsTest, WriteTextTool) {
  field_->set_field(text_field("Hi team", 3, 4));
  EXPECT_EQ(service_->write_text_tool("caf\u00E9", false), (json{{"app", "Notes"}, {"written", 4}}));
  EXPECT_EQ(field_->writes().back().text, "caf\u00E9");
  EXPECT_EQ(field_->writes().back().mode, desktop::WriteMode::over_selection());

  EXPECT_EQ(service_->write_text_tool("All new", true), (json{{"app", "Notes"}, {"written", 7}}));
  EXPECT_EQ(field_->writes().back().mode, desktop::WriteMode::whole_value());

  FieldRecord unreadable = text_field("", 0);
  unreadable.readable = false;
  field_->set_field(unreadable);
  EXPECT_EQ(service_->write_text_tool("typed", true),
            (json{{"app", "Notes"},
                  {"note", "The field could not be read, so the text was inserted at the cursor instead of replacing it."},
                  {"written", 5}}));
  EXPECT_EQ(field_->writes().back().mode, desktop::WriteMode::erase_then_type(0));

  field_->set_field(std::nullopt);
  EXPECT_EQ(service_->write_text_tool("x", false), (json{{"error", kNoFieldText}}));
  ASSERT_TRUE(service_->start_job(std::nullopt));
  EXPECT_EQ(service_->write_text_tool("x", false), (json{{"error", kBusyText}}));
}

class WriterFlowsTest : public testing::WriterFixtureBase {};

TEST_F(WriterFlowsTest, EveryFlowPassesOnTheFakeField) {
  auto fixture = std::make_shared<FakeField>();
  make_service(fixture->port());
  auto flows = selftest_flows::run(service_, model_, fixture);
  auto results = runtime::testing::run_bounded(*runtime_, std::move(flows));
  ASSERT_TRUE(results) << results.error();
  std::vector<std::string> names;
  for (const auto& flow : *results) {
    names.push_back(flow.name);
    EXPECT_TRUE(flow.passed) << flow.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"editPanel", "guessPanel", "clarifyTap", "clarifyEdit", "clarifyCancel",
                                             "secure", "moved", "tools"}));
}

TEST(WriterFakeField, WritesByFocusAndMode) {
  FakeField fake;
  auto port = fake.port();
  ASSERT_TRUE(fake.focus("Hi team", 3, 4));
  ASSERT_TRUE(port->write_text("folks", desktop::WriteMode::over_selection()));
  EXPECT_EQ(fake.text(), "Hi folks");
  ASSERT_TRUE(port->write_text("!", desktop::WriteMode::erase_then_type(3)));
  EXPECT_EQ(fake.text(), "Hi folks!");
  ASSERT_TRUE(port->write_text("New", desktop::WriteMode::whole_value()));
  EXPECT_EQ(fake.text(), "New");
  const auto read = port->read_focused_field();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->selection_start, 3u);

  fake.move_focus();
  ASSERT_TRUE(port->write_text("ab", desktop::WriteMode::over_selection()));
  ASSERT_TRUE(port->write_text("c", desktop::WriteMode::erase_then_type(0)));
  EXPECT_EQ(fake.line_text(), "abc");
  EXPECT_EQ((*port->read_focused_field())->selection_start, 3u);

  fake.make_secure("pw");
  EXPECT_TRUE((*port->read_focused_field())->is_password);
  EXPECT_EQ((*port->read_focused_field())->text, "");
  EXPECT_FALSE(port->write_text("x", desktop::WriteMode::whole_value()));
  EXPECT_EQ(fake.secure_text(), "pw");
}

}  // namespace
}  // namespace zanvel::writer
