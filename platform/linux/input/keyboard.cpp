#include "platform/linux/input/keyboard.h"

#include <xcb/xtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "core/files/unicode_text.h"

namespace zanvel::platform::input {

using desktop::InputActionError;
using desktop::KeyKind;

namespace {

constexpr std::uint32_t kNoSymbol = 0;
constexpr std::uint32_t kShiftL = 0xffe1;

}  // namespace

std::mutex& input_lock() {
  static std::mutex lock;
  return lock;
}

desktop::PortResult<void> send_inputs(x11::XConnection& x, std::span<const FakeInput> inputs) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const FakeInput& in : inputs) {
    cookies.push_back(xcb_test_fake_input_checked(x.get(), in.type, in.detail, XCB_CURRENT_TIME,
                                                  in.type == XCB_MOTION_NOTIFY ? x.root() : XCB_NONE,
                                                  in.x, in.y, 0));
  }
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(x.get(), cookie)) {
      return std::unexpected(x11::take_error("send input", error));
    }
  }
  return {};
}

std::uint32_t keysym_for_char(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r':
      return 0xff0d;  // Return
    case U'\t':
      return 0xff09;  // Tab
    case U'\b':
      return 0xff08;  // BackSpace
    default:
      break;
  }
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<std::uint32_t>(c);
  return 0x01000000u | static_cast<std::uint32_t>(c);
}

std::uint32_t keysym_for_key(const desktop::InputKey& key) {
  switch (key.kind) {
    case KeyKind::Ctrl: return 0xffe3;
    case KeyKind::Shift: return kShiftL;
    case KeyKind::Alt: return 0xffe9;
    case KeyKind::Win: return 0xffeb;
    case KeyKind::Enter: return 0xff0d;
    case KeyKind::Tab: return 0xff09;
    case KeyKind::Escape: return 0xff1b;
    case KeyKind::Space: return 0x20;
    case KeyKind::Backspace: return 0xff08;
    case KeyKind::Delete: return 0xffff;
    case KeyKind::Up: return 0xff52;
    case KeyKind::Down: return 0xff54;
    case KeyKind::Left: return 0xff51;
    case KeyKind::Right: return 0xff53;
    case KeyKind::Home: return 0xff50;
    case KeyKind::End: return 0xff57;
    case KeyKind::PageUp: return 0xff55;
    case KeyKind::PageDown: return 0xff56;
    case KeyKind::Function: return 0xffbe + (key.function_number == 0 ? 0 : key.function_number - 1u);
    case KeyKind::Character: {
      // A letter of a chord names its key: Ctrl+A presses the key of "a".
      char32_t c = key.character;
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
      return keysym_for_char(c);
    }
  }
  return kNoSymbol;
}

// The keyboard mapping as the server has it now.
struct KeySender::KeyMap {
  std::uint8_t min_keycode = 8;
  std::uint8_t per_keycode = 0;
  std::vector<std::uint32_t> keysyms;

  std::uint32_t at(std::uint8_t keycode, int column) const {
    std::size_t index = std::size_t(keycode - min_keycode) * per_keycode + column;
    return column < per_keycode && index < keysyms.size() ? keysyms[index] : kNoSymbol;
  }
  std::uint8_t keycodes() const { return per_keycode == 0 ? 0 : keysyms.size() / per_keycode; }
};

KeySender::KeySender(std::shared_ptr<x11::XConnection> x) : x_(std::move(x)) {}

desktop::PortResult<KeySender::KeyMap> KeySender::read_map() {
  const xcb_setup_t* setup = xcb_get_setup(x_->get());
  KeyMap map;
  map.min_keycode = setup->min_keycode;
  auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
      x_->get(), xcb_get_keyboard_mapping(x_->get(), setup->min_keycode, count), &error));
  if (!reply) {
    return std::unexpected(x11::take_error("read keyboard layout", error));
  }
  map.per_keycode = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  map.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
  return map;
}

desktop::PortResult<KeySender::Stroke> KeySender::stroke_for(KeyMap& map, std::uint32_t keysym) {
  for (std::uint8_t k = 0; k < map.keycodes(); ++k) {
    auto keycode = static_cast<std::uint8_t>(map.min_keycode + k);
    if (map.at(keycode, 0) == keysym) return Stroke{keycode, false, false};
  }
  for (std::uint8_t k = 0; k < map.keycodes(); ++k) {
    auto keycode = static_cast<std::uint8_t>(map.min_keycode + k);
    if (map.at(keycode, 1) == keysym) return Stroke{keycode, true, false};
  }
  for (std::uint8_t k = map.keycodes(); k-- > 0;) {
    auto keycode = static_cast<std::uint8_t>(map.min_keycode + k);
    bool empty = true;
    for (int c = 0; c < map.per_keycode; ++c) empty = empty && map.at(keycode, c) == kNoSymbol;
    if (empty) return Stroke{keycode, false, true};
  }
  return std::unexpected(InputActionError::failed("type text", "no spare keycode for the character"));
}

namespace {

// Clients read a changed layout lazily, when the next key event reaches them: a binding stays
// until they have had this long to take the keys typed through it.
constexpr auto kBindingHold = std::chrono::milliseconds(200);

// Spare keycodes bound to characters the layout lacks; every binding is undone with the value,
// also when typing failed half-way.
class SpareBindings {
 public:
  SpareBindings(x11::XConnection& x, std::uint8_t per_keycode) : x_(x), per_keycode_(per_keycode) {}
  ~SpareBindings() { release(); }
  SpareBindings(const SpareBindings&) = delete;
  SpareBindings& operator=(const SpareBindings&) = delete;

  desktop::PortResult<void> bind(std::uint8_t keycode, std::uint32_t keysym, const char* context) {
    std::vector<std::uint32_t> syms(per_keycode_, keysym);
    bound_.push_back(keycode);
    auto cookie = xcb_change_keyboard_mapping_checked(x_.get(), 1, keycode, per_keycode_, syms.data());
    if (xcb_generic_error_t* error = xcb_request_check(x_.get(), cookie)) {
      return std::unexpected(x11::take_error(context, error));
    }
    return {};
  }
  bool empty() const { return bound_.empty(); }

  void release() {
    if (bound_.empty()) return;
    x_.sync();
    std::this_thread::sleep_for(kBindingHold);
    std::vector<std::uint32_t> none(per_keycode_, kNoSymbol);
    for (std::uint8_t keycode : bound_) {
      xcb_change_keyboard_mapping(x_.get(), 1, keycode, per_keycode_, none.data());
    }
    x_.sync();
    bound_.clear();
  }

 private:
  x11::XConnection& x_;
  std::uint8_t per_keycode_;
  std::vector<std::uint8_t> bound_;
};

void tap(std::vector<FakeInput>& inputs, std::uint8_t keycode, std::optional<std::uint8_t> shift) {
  if (shift) inputs.push_back({XCB_KEY_PRESS, *shift});
  inputs.push_back({XCB_KEY_PRESS, keycode});
  inputs.push_back({XCB_KEY_RELEASE, keycode});
  if (shift) inputs.push_back({XCB_KEY_RELEASE, *shift});
}

}  // namespace

void KeySender::mark_bound(KeyMap& map, std::uint8_t keycode, std::uint32_t keysym) {
  std::size_t row = std::size_t(keycode - map.min_keycode) * map.per_keycode;
  for (std::uint8_t c = 0; c < map.per_keycode; ++c) map.keysyms[row + c] = keysym;
}

desktop::PortResult<void> KeySender::send_unicode(std::string_view text) {
  std::lock_guard lock(input_lock());
  auto map = read_map();
  if (!map) return std::unexpected(map.error());
  const KeyMap layout = *map;
  std::optional<std::uint8_t> shift_keycode;
  if (auto shift = stroke_for(*map, kShiftL); shift && !shift->spare) shift_keycode = shift->keycode;
  SpareBindings spares(*x_, map->per_keycode);
  std::vector<FakeInput> inputs;
  for (std::size_t at = 0; at < text.size();) {
    files::DecodedChar c = files::decode_char(text, at);
    at += c.length;
    std::uint32_t keysym = keysym_for_char(c.code_point);
    auto stroke = stroke_for(*map, keysym);
    if (!stroke && !spares.empty()) {
      // Every spare keycode is taken: type what is bound, give the spares back, go on.
      if (auto sent = send_inputs(*x_, inputs); !sent) return sent;
      inputs.clear();
      spares.release();
      *map = layout;
      stroke = stroke_for(*map, keysym);
    }
    if (!stroke) return std::unexpected(stroke.error());
    if (stroke->spare) {
      if (auto bound = spares.bind(stroke->keycode, keysym, "type text"); !bound) return bound;
      mark_bound(*map, stroke->keycode, keysym);
    }
    if (stroke->shift && !shift_keycode) {
      return std::unexpected(InputActionError::failed("type text", "the layout has no Shift key"));
    }
    tap(inputs, stroke->keycode, stroke->shift ? shift_keycode : std::nullopt);
  }
  return send_inputs(*x_, inputs);
}

desktop::PortResult<void> KeySender::press_chord(std::span<const desktop::InputKey> keys) {
  std::lock_guard lock(input_lock());
  auto map = read_map();
  if (!map) return std::unexpected(map.error());
  SpareBindings spares(*x_, map->per_keycode);
  std::vector<std::uint8_t> pressed;
  for (const desktop::InputKey& key : keys) {
    std::uint32_t keysym = keysym_for_key(key);
    auto stroke = stroke_for(*map, keysym);
    if (!stroke) return std::unexpected(stroke.error());
    if (stroke->spare) {
      if (auto bound = spares.bind(stroke->keycode, keysym, "press keys"); !bound) return bound;
      mark_bound(*map, stroke->keycode, keysym);
    }
    pressed.push_back(stroke->keycode);
  }
  std::vector<FakeInput> inputs;
  for (std::uint8_t keycode : pressed) inputs.push_back({XCB_KEY_PRESS, keycode});
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) inputs.push_back({XCB_KEY_RELEASE, *it});
  return send_inputs(*x_, inputs);
}

}  // namespace zanvel::platform::input
