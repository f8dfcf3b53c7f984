// The key hash of a TLS server: base64url without padding of the SHA-256 of the certificate's
// DER SubjectPublicKeyInfo, 43 characters. It is the pin and the TLS binding of an attestation.
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::cloud::pin {

struct DerElement {
  std::uint8_t tag = 0;
  std::string_view whole;     // tag, length and contents
  std::string_view contents;
};

// The elements that fill `bytes` exactly; none when one is malformed or runs past the end.
// Lengths take one to four bytes; the indefinite form is refused.
std::optional<std::vector<DerElement>> parse_der_sequence(std::string_view bytes);

// The key hash of a DER certificate, or none when its structure does not read.
std::optional<std::string> spki_sha256(std::string_view certificate_der);

// The key hash form of any bytes: base64url without padding of their SHA-256.
std::string hash_text(std::string_view bytes);

}  // namespace zanvel::cloud::pin
