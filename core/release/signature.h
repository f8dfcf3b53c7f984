// Ed25519 signatures of release files (pure Ed25519, no pre-hashing, no context). Pure over its
// arguments; safe to call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zanvel::release {

inline constexpr std::size_t kEd25519KeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// Verifies `signature` (the raw 64 bytes) over all of `message` with the raw 32-byte
// `public_key`. Fails with "expected 64-byte Ed25519 signature, got {} bytes" for a signature of
// another length, else with "Ed25519 signature verification failed" when it does not verify or
// the key is no valid point.
std::expected<void, std::string> verify_ed25519(std::string_view public_key, std::string_view message,
                                                std::string_view signature);

// The raw 32-byte key of a PEM "PUBLIC KEY" that holds an Ed25519 key. Fails with "no release key"
// for an empty or blank text, else with "not an Ed25519 public key" when its first PEM block
// does not read as one.
std::expected<std::string, std::string> ed25519_key_from_pem(std::string_view pem);

}  // namespace zanvel::release
