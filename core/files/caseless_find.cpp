#include "core/files/caseless_find.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace zanvel::files {
namespace {

constexpr std::size_t kBlock = 16;
typedef unsigned char Bytes __attribute__((vector_size(kBlock)));
typedef signed char Mask __attribute__((vector_size(kBlock)));

Bytes load(const char* at) {
  Bytes bytes;
  std::memcpy(&bytes, at, kBlock);
  return bytes;
}

Bytes splat(unsigned char value) {
  Bytes bytes;
  std::memset(&bytes, value, kBlock);
  return bytes;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool is_lower_letter(unsigned char c) { return c >= 'a' && c <= 'z'; }

// One byte of the query as a block test: or-ing 0x20 into a text byte folds exactly the capital
// of a lower-case letter onto it, so letters compare folded and everything else compares as is.
struct ByteTest {
  explicit ByteTest(unsigned char query_byte)
      : value(splat(query_byte)), fold(splat(is_lower_letter(query_byte) ? 0x20 : 0)) {}
  Mask test(const char* at) const { return (load(at) | fold) == value; }

  Bytes value;
  Bytes fold;
};

}  // namespace

AsciiCaselessFinder::AsciiCaselessFinder(std::string lowered_query)
    : query_(std::move(lowered_query)),
      ascii_query_(find_non_ascii(query_, 0) == std::string_view::npos) {}

bool AsciiCaselessFinder::matches_at(const char* at) const {
  for (std::size_t i = 0; i < query_.size(); ++i) {
    if (lower_ascii(at[i]) != query_[i]) return false;
  }
  return true;
}

// Blocks of candidate starts are those where both the query's first and last byte fit; each
// candidate is then compared in full.
std::size_t AsciiCaselessFinder::find(std::string_view text, std::size_t from) const {
  const std::size_t length = query_.size();
  if (!ascii_query_ || length == 0 || from > text.size() || text.size() - from < length) {
    return std::string_view::npos;
  }
  const std::size_t last_start = text.size() - length;
  const ByteTest first(static_cast<unsigned char>(query_.front()));
  const ByteTest last(static_cast<unsigned char>(query_.back()));
  const char* data = text.data();
  std::size_t at = from;
  for (; at + length - 1 + kBlock <= text.size(); at += kBlock) {
    const Mask hits = first.test(data + at) & last.test(data + at + length - 1);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    for (std::size_t half = 0; half < 2; ++half) {
      // A candidate sets all eight bits of its byte.
      for (std::uint64_t bits = halves[half]; bits != 0;) {
        const auto byte = static_cast<std::size_t>(std::countr_zero(bits)) / 8;
        const std::size_t start = at + half * 8 + byte;
        if (matches_at(data + start)) return start;
        bits &= ~(std::uint64_t{0xFF} << (byte * 8));
      }
    }
  }
  for (; at <= last_start; ++at) {
    if (matches_at(data + at)) return at;
  }
  return std::string_view::npos;
}

std::size_t find_non_ascii(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t at = from;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) return at;
  }
  return std::string_view::npos;
}

}  // namespace zanvel::files
