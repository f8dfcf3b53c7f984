// Character-position helpers over UTF-8 field texts: positions count Unicode scalar values, an
// invalid byte counting as one character. Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::writer::text {

struct ByteSpan {
  std::size_t start = 0;
  std::size_t length = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// Every character is Unicode white space or one of U+200B, U+200C, U+200D, U+FEFF; true for "".
bool is_blank(std::string_view text);

// The bytes of characters [start, start + count); none when the range leaves the text.
std::optional<ByteSpan> char_range_to_bytes(std::string_view text, std::size_t start, std::size_t count);

// The byte offset of character `index`, or the text's size when it has fewer characters.
std::size_t byte_offset(std::string_view text, std::size_t index);

// Characters [start, start + count), cut to the text.
std::string_view char_slice(std::string_view text, std::size_t start, std::size_t count);

// `text` with characters [start, start + count) replaced by `with`; `with` alone when the range
// leaves the text.
std::string replace_chars(std::string_view text, std::size_t start, std::size_t count, std::string_view with);

}  // namespace zanvel::writer::text
