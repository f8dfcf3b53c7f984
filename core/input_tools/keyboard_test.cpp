#include "core/input_tools/keyboard.h"

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"

namespace zanvel::input_tools::keyboard {
namespace {

using nlohmann::json;

TEST(KeyboardSelftest, Passes) { EXPECT_TRUE(run_keyboard_selftest()); }

TEST(KeyboardHandlers, Failures) {
  TestKeyboard device;
  EXPECT_EQ(press_keys(device, json::object()), json({{"error", "there is no key called "}}));
  EXPECT_EQ(press_keys(device, json{{"keys", "command+notakey"}}),
            json({{"error", "there is no key called notakey"}}));
  EXPECT_EQ(type_text(device, json{{"text", ""}}), json({{"error", "Provide text to type."}}));
  EXPECT_EQ(type_text(device, json("text")), json({{"error", "Provide text to type."}}));
  EXPECT_EQ(device.state().field_text, "old text");

  desktop::MemoryPointer failing;
  failing.fail_after(0, desktop::InputActionError::not_allowed("send input"));
  EXPECT_EQ(type_text(failing, json{{"text", "x"}}),
            json({{"error", "send input was not allowed"}}));
}

TEST(KeyboardHandlers, AnswersKeepTheArgumentAndCountBytes) {
  TestKeyboard device;
  EXPECT_EQ(press_keys(device, json{{"keys", " Ctrl+A "}}),
            json({{"ok", true}, {"keys", " Ctrl+A "}}));
  EXPECT_EQ(type_text(device, json{{"text", "\xC3\xA9\xC3\xA8"}}),
            json({{"ok", true}, {"typed", 4}}));
  EXPECT_EQ(device.state().field_text, "\xC3\xA9\xC3\xA8");
}

TEST(TestKeyboardDevice, ChordOrderAndLauncher) {
  TestKeyboard device;
  press_keys(device, json{{"keys", "a+command"}});
  EXPECT_FALSE(device.state().select_all);
  press_keys(device, json{{"keys", "escape"}});
  EXPECT_FALSE(device.state().launcher_open);
  press_keys(device, json{{"keys", "ctrl+a"}});
  press_keys(device, json{{"keys", "command+space"}});
  type_text(device, json{{"text", "Term"}});
  const TestKeyboardState state = device.state();
  EXPECT_EQ(state.field_text, "old text");
  EXPECT_EQ(state.launcher_query, "Term");
  EXPECT_TRUE(state.select_all);
}

}  // namespace
}  // namespace zanvel::input_tools::keyboard
