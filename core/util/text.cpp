#include "core/util/text.h"

#include <array>

namespace zanvel::util {
namespace {

// The white space characters beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

enum class End { Front, Back };

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes of the white space character at that end of `text`, or 0.
std::size_t space_length(std::string_view text, End end) {
  if (text.empty()) return 0;
  if (is_ascii_space(end == End::Back ? text.back() : text.front())) return 1;
  for (auto space : kWideSpaces) {
    if (end == End::Back ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
  while (std::size_t length = space_length(text, End::Front)) text.remove_prefix(length);
  while (std::size_t length = space_length(text, End::Back)) text.remove_suffix(length);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace zanvel::util
