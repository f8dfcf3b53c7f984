// Proof Key for Code Exchange (RFC 7636) with the S256 method: a verifier of 32 random bytes in
// base64url and its challenge. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::util {

struct Pkce {
  std::string verifier;
  std::string challenge;
};

// base64url without padding of SHA-256 of the verifier's ASCII text.
std::string code_challenge(std::string_view verifier);

// The verifier made of `random` (32 bytes give 43 characters) and its challenge.
Pkce pkce_from_bytes(std::string_view random);

// From 32 fresh random bytes; none when the random source fails.
std::optional<Pkce> new_pkce();

}  // namespace zanvel::util
