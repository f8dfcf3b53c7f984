#include "core/cloud/key_hash.h"

#include "core/util/base64.h"
#include "core/util/crypto.h"

namespace zanvel::cloud::pin {
namespace {

constexpr std::uint8_t kExplicitVersionTag = 0xA0;

// The length at `bytes[at]` and how many bytes it took; none when malformed.
std::optional<std::pair<std::uint64_t, std::size_t>> read_length(std::string_view bytes, std::size_t at) {
  const auto first = static_cast<std::uint8_t>(bytes[at]);
  if (first < 0x80) return std::pair<std::uint64_t, std::size_t>{first, 1};
  const std::size_t count = first & 0x7F;
  if (count < 1 || count > 4 || at + 1 + count > bytes.size()) return std::nullopt;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(bytes[at + 1 + i]);
  return std::pair<std::uint64_t, std::size_t>{length, 1 + count};
}

std::optional<std::string_view> first_contents(std::string_view bytes) {
  auto elements = parse_der_sequence(bytes);
  if (!elements || elements->empty()) return std::nullopt;
  return elements->front().contents;
}

}  // namespace

std::optional<std::vector<DerElement>> parse_der_sequence(std::string_view bytes) {
  std::vector<DerElement> elements;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) return std::nullopt;
    auto length = read_length(bytes, at + 1);
    if (!length) return std::nullopt;
    const std::uint64_t header = 1 + length->second;
    const std::uint64_t end = at + header + length->first;
    if (end > bytes.size()) return std::nullopt;
    elements.push_back(DerElement{static_cast<std::uint8_t>(bytes[at]), bytes.substr(at, end - at),
                                  bytes.substr(at + header, length->first)});
    at = end;
  }
  return elements;
}

std::optional<std::string> spki_sha256(std::string_view certificate_der) {
  auto certificate = first_contents(certificate_der);
  if (!certificate) return std::nullopt;
  auto tbs = first_contents(*certificate);
  if (!tbs) return std::nullopt;
  auto fields = parse_der_sequence(*tbs);
  if (!fields || fields->empty()) return std::nullopt;
  const std::size_t index = fields->front().tag == kExplicitVersionTag ? 6 : 5;
  if (fields->size() <= index) return std::nullopt;
  return hash_text((*fields)[index].whole);
}

std::string hash_text(std::string_view bytes) { return util::base64_encode(util::sha256(bytes), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded); }

}  // namespace zanvel::cloud::pin
