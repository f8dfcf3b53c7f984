// Unicode helpers for the model tools: full lower-casing, white-space trimming and character
// counts over UTF-8 text. Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanvel::files {

// The full Unicode lower case of `text`. Invalid UTF-8 bytes are copied unchanged.
std::string to_lower(std::string_view text);

// Appends the lower case of `text` to `out` (same rules as to_lower).
void append_lower(std::string& out, std::string_view text);

// ASCII-only lower case; every other byte stays.
std::string ascii_lower(std::string_view text);

// True for the code points of the Unicode White_Space property.
bool is_unicode_whitespace(char32_t code_point);

// `text` without Unicode white space at either end.
std::string_view trim_unicode(std::string_view text);

// The number of characters (code points) in `text`; an invalid byte counts as one.
std::size_t count_chars(std::string_view text);

// The first `max_chars` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// The last `max_chars` characters of `text`.
std::string_view last_chars(std::string_view text, std::size_t max_chars);

// One decoded character: its code point (U+FFFD for an invalid sequence), its length in bytes
// and whether the bytes were well-formed.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character at `pos` (which must be inside `text`).
DecodedChar decode_char(std::string_view text, std::size_t pos);

}  // namespace zanvel::files
