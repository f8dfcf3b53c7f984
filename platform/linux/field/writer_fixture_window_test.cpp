// The field port against the writer's GTK fixture window on the test display: offsets in
// characters, the password entry, each write mode, and whole values into a view that refuses
// them (the Ctrl+A and typing fallback).
#include <gtest/gtest.h>

#include <thread>

#include "core/writer/field.h"
#include "core/writer/window_fixture.h"
#include "platform/linux/field/field_window_for_tests.h"
#include "build_paths.h"

namespace zanvel::platform::field {
namespace {

using desktop::WriteMode;
using writer::WindowWriterFixture;

std::shared_ptr<WindowWriterFixture> open_fixture(const std::shared_ptr<AtspiField>& port,
                                                  std::vector<std::string> args = {}) {
  auto opened = WindowWriterFixture::open(port, ZANVEL_WRITER_FIXTURE, args);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? *opened : nullptr;
}

class WriterFixtureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testing::field_ports().port;
    fixture_ = open_fixture(port_);
    ASSERT_TRUE(fixture_);
  }

  // The view's text once it equals `expected`, or what it held after 3 s.
  std::string view_becomes(const std::string& expected) {
    std::string text;
    for (int tries = 0; tries < 60 && (text = fixture_->text()) != expected; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }

  std::shared_ptr<AtspiField> port_;
  std::shared_ptr<WindowWriterFixture> fixture_;
};

TEST_F(WriterFixtureWindow, FocusReportsTextAndSelectionInCharacters) {
  struct Case {
    std::string text;
    std::size_t start;
    std::size_t length;
  };
  for (const Case& c : std::vector<Case>{{"caf\u00e9 \U0001F600 ok\nline two", 5, 1},
                                         {"caf\u00e9 \U0001F600 ok\nline two", 7, 9},
                                         {"plain end", 9, 0},
                                         {"", 0, 0}}) {
    auto read = fixture_->focus(c.text, c.start, c.length);
    ASSERT_TRUE(read) << c.text << ": " << read.error().debug();
    EXPECT_EQ(read->text, c.text);
    EXPECT_EQ(read->selection_start, c.start) << c.text;
    EXPECT_EQ(read->selection_length, c.length) << c.text;
    EXPECT_EQ(read->window_title, writer::kFixtureWindowTitle);
    EXPECT_EQ(fixture_->text(), c.text);
  }
}

TEST_F(WriterFixtureWindow, ReadReportsTheViewRectangleOnScreen) {
  auto rect = fixture_->view_rect();
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->width, 490);
  EXPECT_EQ(rect->height, 140);
  auto read = fixture_->focus("placed", 6, 0);
  ASSERT_TRUE(read && read->bounds);
  EXPECT_TRUE(read->bounds->contains(rect->x + 10, rect->y + 10)) << "the port's bounds hold the view's corner";
}

TEST_F(WriterFixtureWindow, PasswordEntryIsReportedWithoutTextAndRefusesWrites) {
  fixture_->make_secure("kx7vmql");
  auto read = port_->read_focused_field();
  ASSERT_TRUE(read && *read);
  EXPECT_TRUE((*read)->is_password);
  EXPECT_EQ((*read)->text, "");
  auto writer_read = writer::field::read_field(port_);
  ASSERT_FALSE(writer_read);
  EXPECT_EQ(writer_read.error(), writer::WriterError::password_field());
  for (const WriteMode& mode : {WriteMode::over_selection(), WriteMode::whole_value(), WriteMode::erase_then_type(3)}) {
    auto written = port_->write_text("leak", mode);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "write secure field was not allowed");
  }
  EXPECT_EQ(fixture_->secure_text(), "kx7vmql");
}

TEST_F(WriterFixtureWindow, WritesEachModeIntoTheView) {
  struct Case {
    const char* what;
    std::string before;
    std::size_t start;
    std::size_t length;
    WriteMode mode;
    std::string text;
    std::string after;
  };
  for (const Case& c : std::vector<Case>{
           {"over a selection after an emoji", "\U0001F600 Hi team, lunch", 5, 4, WriteMode::over_selection(), "folks",
            "\U0001F600 Hi folks, lunch"},
           {"lines joined by Shift+Enter", "", 0, 0, WriteMode::over_selection(), "one\ntwo\r\nthree",
            "one\ntwo\nthree"},
           {"erase count", "keep typed", 10, 0, WriteMode::erase_then_type(5), "done", "keep done"},
           {"whole value", "old words\nold lines", 3, 2, WriteMode::whole_value(), "new\nvalue \u00e9",
            "new\nvalue \u00e9"}}) {
    ASSERT_TRUE(fixture_->focus(c.before, c.start, c.length)) << c.what;
    auto written = port_->write_text(c.text, c.mode);
    ASSERT_TRUE(written) << c.what << ": " << written.error().message();
    EXPECT_EQ(view_becomes(c.after), c.after) << c.what;
  }
}

TEST_F(WriterFixtureWindow, LineFieldTakesTheFocusAndKeepsItsText) {
  ASSERT_TRUE(fixture_->focus("draft", 5, 0));
  fixture_->move_focus();
  auto read = port_->read_focused_field();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->name, "Line");
  ASSERT_TRUE(port_->write_text("typed", WriteMode::over_selection()));
  fixture_->move_focus();
  EXPECT_EQ(fixture_->line_text(), "typed");
  EXPECT_EQ(fixture_->text(), "draft");
}

TEST_F(WriterFixtureWindow, ClipboardTextReachesTheFixture) {
  ASSERT_TRUE(port_->put_on_clipboard("held for \U0001F600 later"));
  EXPECT_EQ(fixture_->clipboard_text(), "held for \U0001F600 later");
}

// GTK's main thread runs the default main context in the app; libatspi serves its connection
// to each application from that context, so the port must take it over to get its replies.
TEST(WriterFixtureBesideAMainLoop, ReadsAnswerWhileAnotherThreadRunsTheDefaultContext) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread main_thread([loop] { g_main_loop_run(loop); });
  auto port = testing::field_ports().port;
  auto fixture = open_fixture(port);
  ASSERT_TRUE(fixture);
  for (int round = 0; round < 30; ++round) {
    const std::string text = "round " + std::to_string(round);
    ASSERT_TRUE(fixture->focus(text, text.size(), 0)) << round;
    // One read and one write each, without the fixture's retries.
    auto read = port->read_focused_field();
    ASSERT_TRUE(read && *read) << round << ": " << (read ? "no field" : read.error().message());
    auto written = port->write_text(text + "!", WriteMode::whole_value());
    ASSERT_TRUE(written) << round << ": " << written.error().message();
  }
  g_main_loop_quit(loop);
  main_thread.join();
  g_main_loop_unref(loop);
}

TEST(WriterFixtureTypedOnly, WholeValueFallsBackToSelectAllAndTyping) {
  auto port = testing::field_ports().port;
  auto fixture = open_fixture(port, {"--typed-only"});
  ASSERT_TRUE(fixture);
  ASSERT_TRUE(fixture->focus("old words\nold lines", 3, 0));
  ASSERT_TRUE(port->write_text("fresh \u00e9\nvalue", WriteMode::whole_value()));
  std::string text;
  for (int tries = 0; tries < 60 && (text = fixture->text()) != "fresh \u00e9\nvalue"; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(text, "fresh \u00e9\nvalue");
}

}  // namespace
}  // namespace zanvel::platform::field
