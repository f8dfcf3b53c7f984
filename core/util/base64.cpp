#include "core/util/base64.h"

#include <array>

namespace zanvel::util {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view letters(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
}

int sextet(std::string_view alphabet, char c) {
  const auto position = alphabet.find(c);
  return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

}  // namespace

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet, Base64Padding padding) {
  const std::string_view table = letters(alphabet);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += {table[(v >> 18) & 63], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  const unsigned v = (at(i) << 16) | (rest == 2 ? at(i + 1) << 8 : 0);
  out += {table[(v >> 18) & 63], table[(v >> 12) & 63]};
  if (rest == 2) out += table[(v >> 6) & 63];
  if (padding == Base64Padding::Padded) out.append(3 - rest, '=');
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64Alphabet alphabet, Base64Padding padding) {
  const std::string_view table = letters(alphabet);
  std::size_t data_length = text.size();
  while (data_length > 0 && text[data_length - 1] == '=') --data_length;
  const std::size_t pad = text.size() - data_length;
  const std::size_t tail = data_length % 4;
  if (pad > 2 || tail == 1) return std::nullopt;
  // Padding, where there is any, fills the last group exactly.
  if (pad > 0 && (tail == 0 || tail + pad != 4)) return std::nullopt;
  if (padding == Base64Padding::Padded && pad == 0 && tail != 0) return std::nullopt;
  std::string out;
  out.reserve(data_length / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < data_length; ++i) {
    const int value = sextet(table, text[i]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace zanvel::util
