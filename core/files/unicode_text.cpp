#include "core/files/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <array>

#include "core/json/utf8.h"

namespace zanvel::files {
namespace {

// glibc's C.UTF-8 locale carries the Unicode case tables; it is created once and never freed.
locale_t unicode_locale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr)) {
      made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    }
    return made;
  }();
  return locale;
}

constexpr std::array<char, 256> make_ascii_lower_table() {
  std::array<char, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
  }
  return table;
}

constexpr std::array<char, 256> kAsciiLower = make_ascii_lower_table();

void append_lower_code_point(std::string& out, char32_t code_point) {
  // The one full mapping that differs from the simple one: capital I with dot above.
  if (code_point == 0x130) {
    out += "i\xCC\x87";
    return;
  }
  char32_t lowered = code_point;
  if (const locale_t locale = unicode_locale(); locale != static_cast<locale_t>(nullptr)) {
    lowered = static_cast<char32_t>(towlower_l(static_cast<wint_t>(code_point), locale));
  }
  json::append_utf8(out, lowered);
}

}  // namespace

DecodedChar decode_char(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  const char* begin = text.data() + pos;
  const auto sequence = json::check_utf8_sequence(begin, text.data() + text.size());
  if (!sequence.valid) return {0xFFFD, sequence.length, false};
  char32_t code_point = lead & (sequence.length == 2 ? 0x1F : sequence.length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < sequence.length; ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(begin[i]) & 0x3F);
  }
  return {code_point, sequence.length, true};
}

void append_lower(std::string& out, std::string_view text) {
  // Runs of ASCII, the common case, are lowered by table in one resize.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ascii_end = pos;
    while (ascii_end < text.size() && static_cast<unsigned char>(text[ascii_end]) < 0x80) {
      ++ascii_end;
    }
    if (ascii_end > pos) {
      const std::size_t old_size = out.size();
      out.resize(old_size + (ascii_end - pos));
      for (std::size_t i = pos; i < ascii_end; ++i) {
        out[old_size + i - pos] = kAsciiLower[static_cast<unsigned char>(text[i])];
      }
      pos = ascii_end;
      if (pos == text.size()) break;
    }
    const DecodedChar decoded = decode_char(text, pos);
    if (!decoded.valid) {
      out.append(text.substr(pos, decoded.length));
    } else {
      append_lower_code_point(out, decoded.code_point);
    }
    pos += decoded.length;
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = kAsciiLower[static_cast<unsigned char>(c)];
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedChar decoded = decode_char(text, begin);
    if (!is_unicode_whitespace(decoded.code_point)) break;
    begin += decoded.length;
  }
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const DecodedChar decoded = decode_char(text, pos);
    pos += decoded.length;
    if (!is_unicode_whitespace(decoded.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    pos += byte < 0x80 ? 1 : decode_char(text, pos).length;
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < max_chars && pos < text.size(); ++count) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    pos += byte < 0x80 ? 1 : decode_char(text, pos).length;
  }
  return text.substr(0, pos);
}

std::string_view last_chars(std::string_view text, std::size_t max_chars) {
  const std::size_t total = count_chars(text);
  if (total <= max_chars) return text;
  const std::size_t skip = first_chars(text, total - max_chars).size();
  return text.substr(skip);
}

}  // namespace zanvel::files
