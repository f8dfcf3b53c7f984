// What the setup program carries: the assistant's program and its icon at four sizes, each with
// the SHA-256 digest the build took of it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "setup/install_paths.h"
#include "setup/setup_error.h"

namespace zanvel::installer {

using Digest = std::array<std::uint8_t, 32>;

struct PayloadFile {
  std::span<const std::uint8_t> bytes;
  Digest digest{};
};

struct Payload {
  PayloadFile program;
  std::array<PayloadFile, kIconSizes.size()> icons;  // in the order of kIconSizes

  std::uint64_t icon_bytes() const;
};

// The payload built into this program (generated at build time).
const Payload& embedded_payload();

std::string hex_lower(const Digest& digest);
Digest sha256(std::span<const std::uint8_t> bytes);

// Every file against its digest; the first mismatch is PayloadIntegrity with both digests.
std::expected<void, SetupError> verify_payload(const Payload& payload);

}  // namespace zanvel::installer
