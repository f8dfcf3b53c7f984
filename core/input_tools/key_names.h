// Key names of the press_keys tool: one name ("ctrl", "F5", "shift_r", "a") to a key, and a
// chord text ("ctrl+shift+tab") to its keys in order. Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/input_key.h"

namespace zanvel::input_tools {

using Key = desktop::InputKey;
using KeyKind = desktop::KeyKind;

// The key that `name` (already trimmed) denotes, or the name exactly as given.
std::expected<Key, std::string> parse_key_name(std::string_view name);

// The offending key name of a chord; empty for an empty chord.
struct KeyChordError {
  std::string name;
  // "there is no key called {name}"
  std::string message() const;
};

// The keys of a chord written with '+' between names; a plus key is written "plus".
std::expected<std::vector<Key>, KeyChordError> parse_key_chord(std::string_view text);

}  // namespace zanvel::input_tools
