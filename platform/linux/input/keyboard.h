// The keyboard layer of the Linux ports, shared by the pointer port and the writer: synthetic
// key and button events through XTest on the port's own connection, Unicode text typed by keysym
// with the layout's modifiers, and key chords. A character the layout lacks is typed through a
// spare keycode that is bound to it for the key press and unbound afterwards, also on failure.
// One process-wide lock (`input_lock`) keeps the actions of every sender from interleaving;
// safe from any thread.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/desktop/input_key.h"
#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::input {

// Held for the whole of one input action.
std::mutex& input_lock();

// One XTest event: a key or button press or release, or an absolute motion in root pixels.
struct FakeInput {
  std::uint8_t type = XCB_KEY_PRESS;  // XCB_KEY_PRESS/RELEASE, XCB_BUTTON_PRESS/RELEASE, XCB_MOTION_NOTIFY
  std::uint8_t detail = 0;            // keycode or button
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Sends the batch in order and waits until the server has taken it. Call with input_lock held.
desktop::PortResult<void> send_inputs(x11::XConnection& x, std::span<const FakeInput> inputs);

// The keysym that types `c`: Latin-1 directly, controls by their keys, the rest as Unicode
// keysyms (0x01000000 + c).
std::uint32_t keysym_for_char(char32_t c);
// The keysym of a named key of a chord (Ctrl is the left Control key, Win the left Super key).
std::uint32_t keysym_for_key(const desktop::InputKey& key);

class KeySender {
 public:
  explicit KeySender(std::shared_ptr<x11::XConnection> x);

  // Types `text` (UTF-8) key by key.
  desktop::PortResult<void> send_unicode(std::string_view text);
  // Presses `keys` in order and releases them in reverse.
  desktop::PortResult<void> press_chord(std::span<const desktop::InputKey> keys);

 private:
  struct KeyMap;
  struct Stroke {
    std::uint8_t keycode = 0;
    bool shift = false;
    bool spare = false;  // bound for this stroke only
  };
  desktop::PortResult<KeyMap> read_map();
  desktop::PortResult<Stroke> stroke_for(KeyMap& map, std::uint32_t keysym);
  static void mark_bound(KeyMap& map, std::uint8_t keycode, std::uint32_t keysym);

  std::shared_ptr<x11::XConnection> x_;
};

}  // namespace zanvel::platform::input
