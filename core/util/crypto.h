// Random bytes from the system's cryptographic source, SHA-256 and the text forms of bytes that
// tokens and fingerprints use. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::util {

// `count` bytes from the kernel's random source; none when it fails.
std::optional<std::string> random_bytes(std::size_t count);

// A random version-4 UUID, 36 lower-case characters with hyphens; none when the source fails.
std::optional<std::string> uuid_v4();

// The 32-byte SHA-256 digest of `bytes`.
std::string sha256(std::string_view bytes);

// Two lower-case hexadecimal digits a byte.
std::string hex_lower(std::string_view bytes);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The text of the TLS library's oldest queued error, or empty when none is queued; the queue is
// cleared either way.
std::string take_openssl_error();

}  // namespace zanvel::util
