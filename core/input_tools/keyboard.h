// The keyboard tool handlers press_keys and type_text over any pointer port, and TestKeyboard,
// an in-memory keyboard that imitates a focused text field and an app launcher. The handlers
// block on the port; TestKeyboard guards its state with a mutex and is safe from any thread.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/desktop/ports.h"

namespace zanvel::input_tools::keyboard {

// {"ok": true, "keys": the argument as given} or {"error": ...}.
nlohmann::json press_keys(desktop::PointerPort& device, const nlohmann::json& args);

// {"ok": true, "typed": byte length} or {"error": ...}.
nlohmann::json type_text(desktop::PointerPort& device, const nlohmann::json& args);

struct TestKeyboardState {
  std::string field_text = "old text";
  std::string launcher_query;
  bool select_all = false;
  bool launcher_open = false;
};

class TestKeyboard : public desktop::PointerPort {
 public:
  // Applies typing and key chords; pointer actions change nothing. Never fails.
  desktop::PortResult<void> perform(const desktop::PointerAction& action,
                                    std::uint32_t display) override;
  TestKeyboardState state() const;

 private:
  void press(const std::vector<desktop::InputKey>& keys);

  mutable std::mutex mutex_;
  TestKeyboardState state_;
};

// The "keyboard" self-test body: true when every check passed.
bool run_keyboard_selftest();

}  // namespace zanvel::input_tools::keyboard
