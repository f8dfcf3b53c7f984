// InputKey: one key of a key chord as the pointer port presses it. A plain value.
#pragma once

#include <cstdint>

namespace zanvel::desktop {

enum class KeyKind : std::uint8_t {
  Ctrl,
  Shift,
  Alt,
  Win,  // the Super (Windows, Command) key
  Enter,
  Tab,
  Escape,
  Space,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Function,   // F1 to F24: `function_number`
  Character,  // one Unicode scalar value: `character`
};

struct InputKey {
  KeyKind kind = KeyKind::Character;
  std::uint8_t function_number = 0;
  char32_t character = 0;

  static constexpr InputKey named(KeyKind kind) { return {kind, 0, 0}; }
  static constexpr InputKey function(std::uint8_t number) { return {KeyKind::Function, number, 0}; }
  static constexpr InputKey of_char(char32_t c) { return {KeyKind::Character, 0, c}; }

  friend constexpr bool operator==(const InputKey&, const InputKey&) = default;
};

}  // namespace zanvel::desktop
