// Writing into whatever has the keyboard focus by synthetic keys: lines joined by Shift+Enter,
// erasing with Backspace, and a whole value by select-all and typing. Each line, chord and erase
// is one batch of the key sender.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/ports.h"
#include "platform/linux/input/keyboard.h"

namespace zanvel::platform::field {

// `text` without carriage returns, so CR LF is one line break and a lone CR disappears.
std::string normalize_text(std::string_view text);

// The lines of `text` split at line feeds; a final line feed gives a final empty line, an empty
// text one empty line.
std::vector<std::string> split_lines(std::string_view text);

// Types the lines of normalize_text(text), Shift+Enter before each but the first. The first
// error stops the typing; what was typed stays.
desktop::PortResult<void> type_lines(input::KeySender& keys, std::string_view text);

// Presses Backspace `count` times, each its own batch, then types the lines of `text`.
desktop::PortResult<void> erase_then_type(input::KeySender& keys, std::size_t count, std::string_view text);

// Selects all, then pastes the clipboard over it.
desktop::PortResult<void> select_all_and_paste(input::KeySender& keys);

// Selects all, then types `text`, or presses Backspace when it is empty.
desktop::PortResult<void> replace_all_by_keys(input::KeySender& keys, std::string_view text);

}  // namespace zanvel::platform::field
