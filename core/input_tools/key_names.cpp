#include "core/input_tools/key_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/files/unicode_text.h"

namespace zanvel::input_tools {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr Key named(KeyKind kind) { return Key::named(kind); }

constexpr std::array<NamedKey, 30> kNamedKeys = {{
    {"ctrl", named(KeyKind::Ctrl)},
    {"control", named(KeyKind::Ctrl)},
    {"shift", named(KeyKind::Shift)},
    {"alt", named(KeyKind::Alt)},
    {"option", named(KeyKind::Alt)},
    {"cmd", named(KeyKind::Win)},
    {"win", named(KeyKind::Win)},
    {"meta", named(KeyKind::Win)},
    {"super", named(KeyKind::Win)},
    {"command", named(KeyKind::Win)},
    {"enter", named(KeyKind::Enter)},
    {"return", named(KeyKind::Enter)},
    {"tab", named(KeyKind::Tab)},
    {"esc", named(KeyKind::Escape)},
    {"escape", named(KeyKind::Escape)},
    {"space", named(KeyKind::Space)},
    {"backspace", named(KeyKind::Backspace)},
    {"delete", named(KeyKind::Delete)},
    {"up", named(KeyKind::Up)},
    {"down", named(KeyKind::Down)},
    {"left", named(KeyKind::Left)},
    {"right", named(KeyKind::Right)},
    {"home", named(KeyKind::Home)},
    {"end", named(KeyKind::End)},
    {"pageup", named(KeyKind::PageUp)},
    {"page_up", named(KeyKind::PageUp)},
    {"pagedown", named(KeyKind::PageDown)},
    {"page_down", named(KeyKind::PageDown)},
    {"plus", Key::of_char(U'=')},
    {"minus", Key::of_char(U'-')},
}};

std::optional<Key> function_key(std::string_view base) {
  if (!base.starts_with('f') || base.size() < 2 || base == "f+" || base == "f-") {
    return std::nullopt;
  }
  std::string_view digits = base.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint8_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned next = value * 10u + static_cast<unsigned>(c - '0');
    if (next > 255) return std::nullopt;
    value = static_cast<std::uint8_t>(next);
  }
  if (value < 1 || value > 24) return std::nullopt;
  return Key::function(value);
}

}  // namespace

std::expected<Key, std::string> parse_key_name(std::string_view name) {
  std::string base = files::to_lower(name);
  if (base.size() >= 2 && (base.ends_with("_l") || base.ends_with("_r"))) {
    base.resize(base.size() - 2);
  }
  for (const NamedKey& entry : kNamedKeys) {
    if (entry.name == base) return entry.key;
  }
  if (auto key = function_key(base)) return *key;
  if (!base.empty()) {
    const files::DecodedChar decoded = files::decode_char(base, 0);
    if (decoded.valid && decoded.length == base.size()) return Key::of_char(decoded.code_point);
  }
  return std::unexpected(std::string(name));
}

std::string KeyChordError::message() const { return "there is no key called " + name; }

std::expected<std::vector<Key>, KeyChordError> parse_key_chord(std::string_view text) {
  const std::string_view trimmed = files::trim_unicode(text);
  if (trimmed.empty()) return std::unexpected(KeyChordError{""});
  std::vector<Key> keys;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = trimmed.find('+', start);
    const std::string_view piece = files::trim_unicode(trimmed.substr(
        start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (piece.empty()) return std::unexpected(KeyChordError{std::string(text)});
    auto key = parse_key_name(piece);
    if (!key) return std::unexpected(KeyChordError{std::move(key.error())});
    keys.push_back(*key);
    if (plus == std::string_view::npos) return keys;
    start = plus + 1;
  }
}

}  // namespace zanvel::input_tools
