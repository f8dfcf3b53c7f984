#include "core/files/unicode_words.h"

#include <unicode/uchar.h>

#include "core/files/unicode_text.h"

namespace zanvel::files {
namespace {

// Calls `on_char(code_point, bytes)` for every character of `text`.
template <class OnChar>
void for_each_char(std::string_view text, OnChar&& on_char) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar decoded = decode_char(text, pos);
    on_char(decoded.valid ? decoded.code_point : U'\uFFFD', text.substr(pos, decoded.length));
    pos += decoded.length;
  }
}

}  // namespace

bool is_alphanumeric(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::vector<std::string> lower_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for_each_char(text, [&](char32_t code_point, std::string_view bytes) {
    if (is_alphanumeric(code_point)) {
      append_lower(current, bytes);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  });
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::u32string lower_alphanumerics(std::string_view text) {
  std::string lowered;
  for_each_char(text, [&](char32_t code_point, std::string_view bytes) {
    if (is_alphanumeric(code_point)) append_lower(lowered, bytes);
  });
  std::u32string chars;
  for_each_char(lowered, [&](char32_t code_point, std::string_view) { chars.push_back(code_point); });
  return chars;
}

}  // namespace zanvel::files
