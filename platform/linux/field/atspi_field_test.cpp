#include "platform/linux/field/atspi_field.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/field/field_window_for_tests.h"
#include "platform/linux/field/keystrokes.h"

namespace zanvel::platform::field {
namespace {

using desktop::FocusedField;
using desktop::InputKey;
using desktop::KeyKind;
using desktop::WriteMode;
using testing::DesktopFixture;
using testing::editor;

TEST(FieldKind, ByRoleAndEditableState) {
  struct Case {
    AtspiRole role;
    bool editable;
    FieldKind kind;
  };
  for (const Case& c : std::vector<Case>{{ATSPI_ROLE_TEXT, true, FieldKind::Text},
                                         {ATSPI_ROLE_ENTRY, true, FieldKind::Text},
                                         {ATSPI_ROLE_TEXT, false, FieldKind::None},
                                         {ATSPI_ROLE_PASSWORD_TEXT, true, FieldKind::Password},
                                         {ATSPI_ROLE_PASSWORD_TEXT, false, FieldKind::Password},
                                         {ATSPI_ROLE_TERMINAL, false, FieldKind::Terminal},
                                         {ATSPI_ROLE_DOCUMENT_TEXT, true, FieldKind::None},
                                         {ATSPI_ROLE_DOCUMENT_WEB, true, FieldKind::None},
                                         {ATSPI_ROLE_PUSH_BUTTON, false, FieldKind::None}}) {
    EXPECT_EQ(field_kind(c.role, c.editable), c.kind) << atspi_role_get_name(c.role);
  }
}

TEST(Keystrokes, LinesWithoutCarriageReturns) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{{"", {""}},
                                         {"one", {"one"}},
                                         {"one\r\ntwo\n", {"one", "two", ""}},
                                         {"a\rb", {"ab"}},
                                         {"\n\n", {"", "", ""}}}) {
    EXPECT_EQ(split_lines(normalize_text(c.text)), c.lines) << c.text;
  }
}

// The field port against the fixture's GTK windows on the test display and its AT-SPI bus.
class FieldWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = testing::field_ports();
    port_ = std::move(made.port);
    test_keys_ = std::move(made.user_keys);
  }

  std::optional<FocusedField> field_when(const DesktopFixture& fixture, const std::string& title,
                                         const std::function<bool(const FocusedField&)>& done) {
    return testing::field_when(*port_, fixture, title, done);
  }

  std::optional<FocusedField> field_with_text(const DesktopFixture& fixture, const std::string& title,
                                              const std::string& text) {
    return testing::field_with_text(*port_, fixture, title, text);
  }

  void press(std::initializer_list<InputKey> keys) {
    std::vector<InputKey> chord(keys);
    ASSERT_TRUE(test_keys_->press_chord(chord));
  }

  std::shared_ptr<AtspiField> port_;
  std::unique_ptr<input::KeySender> test_keys_;
};

constexpr const char* kEmojiText = "caf\u00e9 \U0001F600 end\nsecond line";

TEST_F(FieldWindow, ReadsTextCaretAndSelectionInCharacters) {
  auto fixture = editor("Field Notes", kEmojiText);
  ASSERT_TRUE(fixture->ready());
  auto first = field_with_text(*fixture, "Field Notes", kEmojiText);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->is_password);
  EXPECT_TRUE(first->readable);
  EXPECT_EQ(first->window_key.rfind("pid:", 0), 0u);
  EXPECT_NE(first->window_key, "pid:0");
  ASSERT_TRUE(first->bounds);
  EXPECT_GT(first->bounds->width, 0);
  // GTK leaves the caret after the text: 22 characters, the emoji counting once.
  EXPECT_EQ(first->selection_start, 22u);
  EXPECT_EQ(first->selection_length, 0u);

  press({InputKey::named(KeyKind::Ctrl), InputKey::named(KeyKind::Home)});
  ASSERT_TRUE(field_when(*fixture, "Field Notes", [](const FocusedField& f) { return f.selection_start == 0; }));
  press({InputKey::named(KeyKind::End)});
  auto caret = field_when(*fixture, "Field Notes", [](const FocusedField& f) { return f.selection_start != 0; });
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->selection_start, 10u);
  EXPECT_EQ(caret->selection_length, 0u);

  press({InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Left)});
  press({InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Left)});
  press({InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Left)});
  press({InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Left)});
  press({InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Left)});
  auto selected = field_when(*fixture, "Field Notes", [](const FocusedField& f) { return f.selection_length == 5; });
  ASSERT_TRUE(selected) << "the emoji and \" end\" selected";
  EXPECT_EQ(selected->selection_start, 5u);
}

TEST_F(FieldWindow, FieldFocusedWhileThePortListensIsRead) {
  // The first read starts the focus listener; the editor then takes the focus in front of it.
  ASSERT_TRUE(port_->read_focused_field());
  auto fixture = editor("Later Notes", "opened later");
  ASSERT_TRUE(fixture->ready());
  auto field = field_with_text(*fixture, "Later Notes", "opened later");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->selection_start, 12u);
}

// The field took the focus before the port listened, so the read searches the window for it,
// past labels that take longer to walk than a quick look allows on a busy desktop.
TEST_F(FieldWindow, FieldFocusedBeforeThePortListenedIsFoundPastManyElements) {
  DesktopFixture fixture({"--field-after-many", "Deep Notes", "800", "found deep"});
  ASSERT_TRUE(fixture.ready());
  auto field = field_with_text(fixture, "Deep Notes", "found deep");
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->readable);
}

TEST_F(FieldWindow, UnchangedFieldReadsTheSameAndAChangeShows) {
  auto fixture = editor("Stable Notes", "steady text");
  ASSERT_TRUE(fixture->ready());
  auto first = field_with_text(*fixture, "Stable Notes", "steady text");
  ASSERT_TRUE(first);
  auto again = port_->read_focused_field();
  ASSERT_TRUE(again && *again);
  const FocusedField& second = **again;
  EXPECT_EQ(second.text, first->text);
  EXPECT_EQ(second.window_key, first->window_key);
  EXPECT_EQ(second.bounds, first->bounds);
  EXPECT_EQ(second.selection_start, first->selection_start);
  EXPECT_EQ(second.selection_length, first->selection_length);

  // Another program changes the field between the writer's two reads.
  ASSERT_TRUE(test_keys_->send_unicode("x"));
  auto changed = field_with_text(*fixture, "Stable Notes", "steady textx");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->window_key, first->window_key);
  EXPECT_EQ(changed->selection_start, 12u);
}

TEST_F(FieldWindow, PasswordFieldReadsWithoutTextAndRefusesWrites) {
  DesktopFixture fixture({"--password", "Vault", "MarbleCanyonWhistle362"});
  ASSERT_TRUE(fixture.ready());
  auto field = field_when(fixture, "Vault", [](const FocusedField& f) { return f.is_password; });
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text, "");
  EXPECT_TRUE(field->readable);
  EXPECT_EQ(field->selection_start, 0u);
  for (const WriteMode& mode : {WriteMode::over_selection(), WriteMode::whole_value(), WriteMode::erase_then_type(2)}) {
    auto written = port_->write_text("leak", mode);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "write secure field was not allowed");
  }
}

TEST_F(FieldWindow, WritesEachModeIntoTheEditor) {
  struct Case {
    const char* what;
    WriteMode mode;
    std::string text;
    std::string expected;
  };
  // The caret starts after the text.
  for (const Case& c : std::vector<Case>{
           {"lines joined by Shift+Enter", WriteMode::over_selection(), "one\r\ntwo\n", "baseone\ntwo\n"},
           {"nothing to erase", WriteMode::erase_then_type(0), "\U0001F600 ", "base\U0001F600 "},
           {"whole value", WriteMode::whole_value(), "fresh\nvalue \u00e9", "fresh\nvalue \u00e9"},
           {"whole value emptied", WriteMode::whole_value(), "", ""}}) {
    auto fixture = editor("Write Notes", "base");
    ASSERT_TRUE(fixture->ready());
    ASSERT_TRUE(field_with_text(*fixture, "Write Notes", "base")) << c.what;
    auto written = port_->write_text(c.text, c.mode);
    ASSERT_TRUE(written) << c.what << ": " << written.error().message();
    auto after = field_with_text(*fixture, "Write Notes", c.expected);
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(after->text, c.expected) << c.what;
  }
}

TEST_F(FieldWindow, EraseCountRemovesTypedCharactersFirst) {
  auto fixture = editor("Erase Notes", "keep typed");
  ASSERT_TRUE(fixture->ready());
  ASSERT_TRUE(field_with_text(*fixture, "Erase Notes", "keep typed"));
  press({InputKey::named(KeyKind::End)});
  ASSERT_TRUE(field_when(*fixture, "Erase Notes", [](const FocusedField& f) { return f.selection_start == 10; }));
  ASSERT_TRUE(port_->write_text("done", WriteMode::erase_then_type(5)));
  EXPECT_TRUE(field_with_text(*fixture, "Erase Notes", "keep done"));
}

TEST_F(FieldWindow, WholeValueByKeysReplacesEverything) {
  auto fixture = editor("Key Notes", "old words\nold lines");
  ASSERT_TRUE(fixture->ready());
  ASSERT_TRUE(field_with_text(*fixture, "Key Notes", "old words\nold lines"));
  ASSERT_TRUE(replace_all_by_keys(*test_keys_, "new\nby keys"));
  EXPECT_TRUE(field_with_text(*fixture, "Key Notes", "new\nby keys"));
  ASSERT_TRUE(replace_all_by_keys(*test_keys_, ""));
  EXPECT_TRUE(field_with_text(*fixture, "Key Notes", ""));
}

TEST_F(FieldWindow, StoppedProgramFailsTheReadInsteadOfHolding) {
  auto fixture = editor("Frozen Notes", "frozen");
  ASSERT_TRUE(fixture->ready());
  auto field = field_with_text(*fixture, "Frozen Notes", "frozen");
  ASSERT_TRUE(field);
  const pid_t pid = std::stoi(field->window_key.substr(4));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  auto read = port_->read_focused_field();
  // Returning at all is the point for the write; what it did is settled when the program resumes.
  (void)port_->write_text("late", WriteMode::whole_value());
  kill(pid, SIGCONT);
  // Bus calls to the stopped program time out: the read fails or gives an unreadable field.
  EXPECT_FALSE(read && *read && (*read)->readable) << "a stopped program answered";
}

}  // namespace
}  // namespace zanvel::platform::field
