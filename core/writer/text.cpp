#include "core/writer/text.h"

#include <cstdint>

#include "core/files/unicode_text.h"

namespace zanvel::writer::text {
namespace {

bool is_invisible_space(char32_t c) { return c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF; }

}  // namespace

bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = files::decode_char(text, pos);
    if (!files::is_unicode_whitespace(c.code_point) && !is_invisible_space(c.code_point)) return false;
    pos += c.length;
  }
  return true;
}

std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; seen < index && pos < text.size(); ++seen) pos += files::decode_char(text, pos).length;
  return pos;
}

std::optional<ByteSpan> char_range_to_bytes(std::string_view text, std::size_t start, std::size_t count) {
  if (count > SIZE_MAX - start) return std::nullopt;
  const std::size_t n = files::count_chars(text);
  if (start > n || start + count > n) return std::nullopt;
  const std::size_t begin = byte_offset(text, start);
  const std::size_t end = begin + byte_offset(text.substr(begin), count);
  return ByteSpan{begin, end - begin};
}

std::string_view char_slice(std::string_view text, std::size_t start, std::size_t count) {
  const std::size_t begin = byte_offset(text, start);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, byte_offset(rest, count));
}

std::string replace_chars(std::string_view text, std::size_t start, std::size_t count, std::string_view with) {
  const auto span = char_range_to_bytes(text, start, count);
  if (!span) return std::string(with);
  std::string out(text.substr(0, span->start));
  out += with;
  out += text.substr(span->start + span->length);
  return out;
}

}  // namespace zanvel::writer::text
