#include "setup/payload.h"

#include <openssl/evp.h>

namespace zanvel::installer {

std::uint64_t Payload::icon_bytes() const {
  std::uint64_t total = 0;
  for (const PayloadFile& icon : icons) total += icon.bytes.size();
  return total;
}

std::string hex_lower(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::expected<void, SetupError> verify_payload(const Payload& payload) {
  const auto check = [](const PayloadFile& file) -> std::expected<void, SetupError> {
    const Digest actual = sha256(file.bytes);
    if (actual != file.digest) return std::unexpected(SetupError::payload_integrity(hex_lower(file.digest), hex_lower(actual)));
    return {};
  };
  if (auto checked = check(payload.program); !checked) return checked;
  for (const PayloadFile& icon : payload.icons) {
    if (auto checked = check(icon); !checked) return checked;
  }
  return {};
}

}  // namespace zanvel::installer
