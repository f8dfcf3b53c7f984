// Byte cursor over JSON text: the tokens of RFC 8259, the nesting budget and the reader's error
// texts with line and column. The DOM reader and the typed record readers both walk text with it.
// One cursor belongs to one reading; not safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/reader.h"

namespace zanvel::json {

// A number as written: an integer that fits int64, a larger one that fits uint64, or a double.
struct Number {
  enum class Kind { Signed, Unsigned, Float };
  Kind kind = Kind::Signed;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double float_value = 0;
};

class TextCursor {
 public:
  TextCursor(std::string_view text, std::size_t max_depth);

  void skip_whitespace() {
    while (p_ != end_ && is_whitespace(*p_)) ++p_;
  }
  bool at_end() const { return p_ == end_; }
  // The current byte; only valid when not at_end().
  char peek() const { return *p_; }
  void advance() { ++p_; }

  // Takes one nesting level for the container whose bracket was just consumed.
  bool open_level() {
    if (++depth_ >= max_depth_) return fail_consumed("recursion limit exceeded");
    return true;
  }
  void close_level() { --depth_; }

  // Reads the string at the current opening quote, appending its decoded text to `out`.
  bool read_string(std::string& out);
  bool skip_string();
  // Reads the number starting at the current byte ('-' or a digit, else "invalid number").
  bool read_number(Number& out);
  // Reads `true`, `false` or `null` whose first letter is the current byte.
  bool read_literal(std::string_view word);
  // Reads and drops one value of any shape, checking it as strictly as any other.
  bool skip_value();

  // Record a failure and return false. `consumed` places it after the bytes read so far,
  // `at_current` on the current byte (included), `eof` at the end of the text.
  bool fail_consumed(std::string message);
  bool fail_at_current(std::string message);
  bool fail_eof(std::string message);
  // Fails with "EOF while parsing a value" at the end, "expected value" on the current byte.
  bool fail_expected_value();

  bool failed() const { return error_.has_value(); }
  ReadError take_error() { return std::move(*error_); }

  // Number of bytes consumed; with `position_of` it places later errors.
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  Position position_of(std::size_t consumed) const;

 private:
  static bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  bool fail_with_offset(std::string message, std::size_t consumed);
  // Reads the string at the current opening quote, appending its text to `out` unless null.
  bool scan_string(std::string* out);
  bool read_escape(std::string& out);
  bool read_hex4(std::uint32_t& out);
  bool skip_container(char close);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  std::optional<ReadError> error_;
};

}  // namespace zanvel::json
