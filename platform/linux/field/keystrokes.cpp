#include "platform/linux/field/keystrokes.h"

#include <array>

namespace zanvel::platform::field {
namespace {

using desktop::InputKey;
using desktop::KeyKind;

constexpr std::array kLineBreak{InputKey::named(KeyKind::Shift), InputKey::named(KeyKind::Enter)};
constexpr std::array kSelectAll{InputKey::named(KeyKind::Ctrl), InputKey::of_char(U'a')};
constexpr std::array kPaste{InputKey::named(KeyKind::Ctrl), InputKey::of_char(U'v')};
constexpr std::array kErase{InputKey::named(KeyKind::Backspace)};

}  // namespace

std::string normalize_text(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (char c : text) {
    if (c != '\r') normal.push_back(c);
  }
  return normal;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

desktop::PortResult<void> type_lines(input::KeySender& keys, std::string_view text) {
  const std::vector<std::string> lines = split_lines(normalize_text(text));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (auto broke = keys.press_chord(kLineBreak); !broke) return broke;
    }
    if (lines[i].empty()) continue;
    if (auto typed = keys.send_unicode(lines[i]); !typed) return typed;
  }
  return {};
}

desktop::PortResult<void> erase_then_type(input::KeySender& keys, std::size_t count, std::string_view text) {
  for (std::size_t i = 0; i < count; ++i) {
    if (auto erased = keys.press_chord(kErase); !erased) return erased;
  }
  return type_lines(keys, text);
}

desktop::PortResult<void> select_all_and_paste(input::KeySender& keys) {
  if (auto selected = keys.press_chord(kSelectAll); !selected) return selected;
  return keys.press_chord(kPaste);
}

desktop::PortResult<void> replace_all_by_keys(input::KeySender& keys, std::string_view text) {
  if (auto selected = keys.press_chord(kSelectAll); !selected) return selected;
  if (text.empty()) return keys.press_chord(kErase);
  return type_lines(keys, text);
}

}  // namespace zanvel::platform::field
