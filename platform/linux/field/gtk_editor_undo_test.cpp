// A whole value written into a real GTK editor with an undo history: one Ctrl+Z takes the whole
// fix back, and the user's clipboard is as it was.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/util/find_in_path.h"
#include "platform/linux/field/clipboard_reader.h"
#include "platform/linux/field/field_window_for_tests.h"

namespace zanvel::platform::field {
namespace {

using namespace std::chrono_literals;
using desktop::InputKey;
using desktop::KeyKind;

constexpr std::array kUndo{InputKey::named(KeyKind::Ctrl), InputKey::of_char(U'z')};

// The editor's field once it holds `text`, read for at most `limit`.
bool field_becomes(desktop::FieldPort& port, const std::string& text, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto read = port.read_focused_field();
    if (read && *read && (*read)->text == text) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(WholeValueInAGtkEditor, IsOneUndoStepAndLeavesTheClipboardAsItWas) {
  const char* path = std::getenv("PATH");
  if (!util::find_in_path("mousepad", path ? path : "")) GTEST_SKIP() << "mousepad is not installed";
  const auto scratch = std::filesystem::path(std::getenv("ZANVEL_HOME")).parent_path();
  const auto file = scratch / "notes.txt";
  std::ofstream(file) << "plain draft";
  auto ports = testing::field_ports();
  auto users_clipboard = *ClipboardOwner::create(*x11::XConnection::open());
  ASSERT_TRUE(users_clipboard->put("the user's copy"));

  const pid_t editor = platform::testing::spawn(
      {"mousepad", "--disable-server", file.string()},
      {"XDG_CONFIG_HOME=" + (scratch / "config").string(), "XDG_DATA_HOME=" + (scratch / "data").string()});
  ASSERT_GT(editor, 0);
  ASSERT_TRUE(field_becomes(*ports.port, "plain draft", 20s)) << "the editor never showed its text";

  for (const char* fix : {"Plain draft.", "Plain draft, twice over.\nWith a second line."}) {
    ASSERT_TRUE(ports.port->write_text(fix, desktop::WriteMode::whole_value())) << fix;
    EXPECT_TRUE(field_becomes(*ports.port, fix, 5s)) << fix;
    EXPECT_EQ((*ClipboardReader::open())->read("UTF8_STRING", 5s), "the user's copy") << fix;
    ASSERT_TRUE(ports.user_keys->press_chord(kUndo));
    EXPECT_TRUE(field_becomes(*ports.port, "plain draft", 5s)) << "one undo after " << fix;
  }
  platform::testing::stop(editor);
}

}  // namespace
}  // namespace zanvel::platform::field
