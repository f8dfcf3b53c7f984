#include "core/json/cursor.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/json/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvel::json {
namespace {

bool needs_attention(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// The first byte from `p` on that needs attention inside a string: a quotation mark, a
// backslash, a control character or a non-ASCII byte; `end` when there is none.
const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    // The sign bit of each byte is set for the non-ASCII ones.
    const int mask = _mm_movemask_epi8(_mm_or_si128(marks, control)) | _mm_movemask_epi8(bytes);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && !needs_attention(static_cast<unsigned char>(*p))) ++p;
  return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";

}  // namespace

std::string ReadError::to_string() const {
  if (!position) return message;
  return message + " at line " + std::to_string(position->line) + " column " +
         std::to_string(position->column);
}

TextCursor::TextCursor(std::string_view text, std::size_t max_depth)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

Position TextCursor::position_of(std::size_t consumed) const {
  const std::string_view before(begin_, consumed);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = before.find('\n'); i != std::string_view::npos; i = before.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  return {line, consumed - line_start};
}

bool TextCursor::fail_with_offset(std::string message, std::size_t consumed) {
  if (!error_) error_ = ReadError{std::move(message), position_of(consumed)};
  return false;
}

bool TextCursor::fail_consumed(std::string message) {
  return fail_with_offset(std::move(message), offset());
}

bool TextCursor::fail_at_current(std::string message) {
  return fail_with_offset(std::move(message), at_end() ? offset() : offset() + 1);
}

bool TextCursor::fail_eof(std::string message) {
  return fail_with_offset(std::move(message), static_cast<std::size_t>(end_ - begin_));
}

bool TextCursor::fail_expected_value() {
  if (at_end()) return fail_eof("EOF while parsing a value");
  return fail_at_current("expected value");
}

bool TextCursor::read_string(std::string& out) { return scan_string(&out); }

bool TextCursor::skip_string() { return scan_string(nullptr); }

bool TextCursor::scan_string(std::string* out) {
  ++p_;  // opening quote
  const char* run = p_;
  std::string skipped_escape;
  for (;;) {
    p_ = plain_run_end(p_, end_);
    if (p_ == end_) return fail_eof(kEofString);
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"' || c == '\\') {
      if (out != nullptr) out->append(run, p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      skipped_escape.clear();
      if (!read_escape(out != nullptr ? *out : skipped_escape)) return false;
      run = p_;
      continue;
    }
    if (c < 0x20) return fail_at_current(kControl);
    const Utf8Sequence sequence = check_utf8_sequence(p_, end_);
    if (!sequence.valid) return fail_at_current(kInvalidCodePoint);
    p_ += sequence.length;
  }
}

bool TextCursor::read_hex4(std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (p_ == end_) return fail_eof(kEofString);
    const int digit = hex_value(*p_);
    if (digit < 0) return fail_at_current("invalid escape");
    out = out * 16 + static_cast<std::uint32_t>(digit);
    ++p_;
  }
  return true;
}

bool TextCursor::read_escape(std::string& out) {
  ++p_;  // backslash
  if (p_ == end_) return fail_eof(kEofString);
  const char kind = *p_;
  switch (kind) {
    case '"': out.push_back('"'); break;
    case '\\': out.push_back('\\'); break;
    case '/': out.push_back('/'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'u': {
      ++p_;
      std::uint32_t unit;
      if (!read_hex4(unit)) return false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_consumed(kInvalidCodePoint);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (end_ - p_ < 2) {
          if (p_ == end_ || (*p_ == '\\' && p_ + 1 == end_)) return fail_eof(kEofString);
          return fail_at_current(kInvalidCodePoint);
        }
        if (p_[0] != '\\' || p_[1] != 'u') return fail_at_current(kInvalidCodePoint);
        p_ += 2;
        std::uint32_t low;
        if (!read_hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail_consumed(kInvalidCodePoint);
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(out, unit);
      return true;
    }
    default:
      return fail_at_current("invalid escape");
  }
  ++p_;
  return true;
}

bool TextCursor::read_literal(std::string_view word) {
  for (const char expected : word) {
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (*p_ != expected) return fail_at_current("expected value");
    ++p_;
  }
  return true;
}

namespace {

// Where the first significant digit of a decimal number sits: a value of 1 or more has a
// positive magnitude, a value below 1 zero or less.
long long decimal_magnitude(std::string_view token) {
  std::size_t i = token.front() == '-' ? 1 : 0;
  long long magnitude = 0;
  bool integer_part_zero = token[i] == '0';
  for (; i < token.size() && is_digit(token[i]); ++i) ++magnitude;
  if (integer_part_zero) magnitude = 0;
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && is_digit(token[i]); ++i) {
      if (!integer_part_zero) continue;
      if (token[i] != '0') integer_part_zero = false;
      else --magnitude;
    }
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = token[i] == '-';
    if (token[i] == '-' || token[i] == '+') ++i;
    long long exponent = 0;
    for (; i < token.size(); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), 1'000'000'000LL);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

}  // namespace

bool TextCursor::read_number(Number& out) {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return fail_eof("EOF while parsing a value");
  std::uint64_t mantissa = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
    if (p_ != end_ && is_digit(*p_)) return fail_at_current("invalid number");
  } else if (is_digit(*p_)) {
    while (p_ != end_ && is_digit(*p_)) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      if (mantissa > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      mantissa = mantissa * 10 + digit;
      ++p_;
    }
  } else {
    return fail_at_current("invalid number");
  }
  bool is_float = false;
  if (p_ != end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (!is_digit(*p_)) return fail_at_current("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    is_float = true;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (!is_digit(*p_)) return fail_at_current("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (!is_float && !overflow) {
    constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && mantissa <= kSignedMax) {
      out = {Number::Kind::Signed, static_cast<std::int64_t>(mantissa), 0, 0};
      return true;
    }
    if (!negative) {
      out = {Number::Kind::Unsigned, 0, mantissa, 0};
      return true;
    }
    if (mantissa <= kSignedMax + 1) {
      out = {Number::Kind::Signed, static_cast<std::int64_t>(0 - mantissa), 0, 0};
      return true;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(start, p_, value);
  if (error == std::errc::result_out_of_range) {
    if (decimal_magnitude(std::string_view(start, p_ - start)) > 0) return fail_consumed("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (error != std::errc() || end != p_) {
    return fail_consumed("invalid number");
  }
  out = {Number::Kind::Float, 0, 0, value};
  return true;
}

bool TextCursor::skip_container(char close) {
  const bool is_object = close == '}';
  const char* eof_message = is_object ? "EOF while parsing an object" : "EOF while parsing a list";
  ++p_;
  if (!open_level()) return false;
  skip_whitespace();
  if (p_ == end_) return fail_eof(eof_message);
  if (*p_ == close) {
    ++p_;
    close_level();
    return true;
  }
  for (;;) {
    if (is_object) {
      if (*p_ != '"') return fail_at_current("key must be a string");
      if (!skip_string()) return false;
      skip_whitespace();
      if (p_ == end_) return fail_eof(eof_message);
      if (*p_ != ':') return fail_at_current("expected `:`");
      ++p_;
    }
    if (!skip_value()) return false;
    skip_whitespace();
    if (p_ == end_) return fail_eof(eof_message);
    if (*p_ == close) {
      ++p_;
      close_level();
      return true;
    }
    if (*p_ != ',') return fail_at_current(is_object ? "expected `,` or `}`" : "expected `,` or `]`");
    ++p_;
    skip_whitespace();
    if (is_object && p_ == end_) return fail_eof(eof_message);
  }
}

bool TextCursor::skip_value() {
  skip_whitespace();
  if (p_ == end_) return fail_eof("EOF while parsing a value");
  switch (*p_) {
    case '{': return skip_container('}');
    case '[': return skip_container(']');
    case '"': return skip_string();
    case 't': return read_literal("true");
    case 'f': return read_literal("false");
    case 'n': return read_literal("null");
    default: break;
  }
  if (*p_ == '-' || is_digit(*p_)) {
    Number ignored;
    return read_number(ignored);
  }
  return fail_at_current("expected value");
}

}  // namespace zanvel::json
