#include "core/util/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zanvel::util {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  std::size_t length;  // bytes taken: the whole character, or the ill-formed part (at least 1)
  bool valid;
};

// Reads one character at `at`. An ill-formed sequence takes its longest prefix that could
// still have begun a character, so each such prefix becomes one replacement character.
Sequence read_sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return {i, false};
    const unsigned char next = byte(at + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return {i, false};
  }
  return {length, true};
}

// The end of the run of well-formed characters that begins at `at`; ASCII is passed over eight
// bytes at a time.
std::size_t well_formed_run_end(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (at < bytes.size()) {
    std::uint64_t word = 0;
    while (at + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & kHighBits) != 0) break;
      at += sizeof word;
    }
    if (at == bytes.size()) break;
    const Sequence sequence = read_sequence(bytes, at);
    if (!sequence.valid) break;
    at += sequence.length;
  }
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return well_formed_run_end(bytes, 0) == bytes.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = well_formed_run_end(bytes, at);
    out.append(bytes.substr(at, end - at));
    if (end == bytes.size()) break;
    out += kReplacement;
    at = end + read_sequence(bytes, end).length;
  }
  return out;
}

}  // namespace zanvel::util
