#include "core/input_tools/keyboard.h"

#include "core/input_tools/key_names.h"

namespace zanvel::input_tools::keyboard {
namespace {

using desktop::InputKey;
using desktop::KeyKind;
using nlohmann::json;

std::string string_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool keys_are(const std::vector<InputKey>& keys, std::initializer_list<InputKey> expected) {
  return std::equal(keys.begin(), keys.end(), expected.begin(), expected.end());
}

bool ok(const json& result) {
  return result.is_object() && result.contains("ok") && result["ok"] == true;
}

bool chord_is(std::string_view text, std::initializer_list<InputKey> expected) {
  const auto keys = parse_key_chord(text);
  return keys && keys_are(*keys, expected);
}

}  // namespace

json press_keys(desktop::PointerPort& device, const json& args) {
  const std::string text = string_arg(args, "keys");
  auto keys = parse_key_chord(text);
  if (!keys) return json{{"error", keys.error().message()}};
  if (auto done = device.perform(desktop::PressKeysAction{std::move(*keys)}, 0); !done) {
    return json{{"error", done.error().message()}};
  }
  return json{{"ok", true}, {"keys", text}};
}

json type_text(desktop::PointerPort& device, const json& args) {
  const std::string text = string_arg(args, "text");
  if (text.empty()) return json{{"error", "Provide text to type."}};
  if (auto done = device.perform(desktop::TypeTextAction{text}, 0); !done) {
    return json{{"error", done.error().message()}};
  }
  return json{{"ok", true}, {"typed", text.size()}};
}

desktop::PortResult<void> TestKeyboard::perform(const desktop::PointerAction& action,
                                                std::uint32_t) {
  std::lock_guard lock(mutex_);
  if (const auto* typed = std::get_if<desktop::TypeTextAction>(&action)) {
    if (state_.launcher_open) {
      state_.launcher_query += typed->text;
    } else if (state_.select_all) {
      state_.field_text = typed->text;
      state_.select_all = false;
    } else {
      state_.field_text += typed->text;
    }
  } else if (const auto* pressed = std::get_if<desktop::PressKeysAction>(&action)) {
    press(pressed->keys);
  }
  return {};
}

void TestKeyboard::press(const std::vector<InputKey>& keys) {
  const InputKey ctrl = InputKey::named(KeyKind::Ctrl);
  const InputKey command = InputKey::named(KeyKind::Win);
  const InputKey letter_a = InputKey::of_char(U'a');
  if (keys_are(keys, {InputKey::named(KeyKind::Escape)})) {
    state_.launcher_open = false;
  } else if (keys_are(keys, {ctrl, letter_a}) || keys_are(keys, {command, letter_a})) {
    state_.select_all = true;
  } else if (keys_are(keys, {command, InputKey::named(KeyKind::Space)})) {
    state_.launcher_open = true;
    state_.launcher_query.clear();
  }
}

TestKeyboardState TestKeyboard::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool run_keyboard_selftest() {
  const InputKey command = InputKey::named(KeyKind::Win);
  if (parse_key_chord("")) return false;
  if (parse_key_chord("command+notakey")) return false;
  if (!chord_is("command+a", {command, InputKey::of_char(U'a')})) return false;
  if (!chord_is("ctrl+shift+tab", {InputKey::named(KeyKind::Ctrl), InputKey::named(KeyKind::Shift),
                                   InputKey::named(KeyKind::Tab)})) {
    return false;
  }
  if (!chord_is("command+space", {command, InputKey::named(KeyKind::Space)})) return false;
  if (!chord_is("escape", {InputKey::named(KeyKind::Escape)})) return false;

  TestKeyboard device;
  if (!ok(press_keys(device, json{{"keys", "command+a"}}))) return false;
  if (!ok(type_text(device, json{{"text", "Hello World"}}))) return false;
  if (device.state().field_text != "Hello World") return false;
  if (!ok(press_keys(device, json{{"keys", "command+space"}}))) return false;
  if (!ok(type_text(device, json{{"text", "Chrome"}}))) return false;
  const TestKeyboardState launched = device.state();
  if (!ok(press_keys(device, json{{"keys", "escape"}}))) return false;
  return launched.launcher_open && launched.launcher_query == "Chrome" &&
         !device.state().launcher_open;
}

}  // namespace zanvel::input_tools::keyboard
