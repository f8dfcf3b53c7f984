// Self-test support: throwaway Ed25519 key pairs and a signed release made with them, as the
// release service would publish it. Safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/updater/manifest.h"
#include "core/updater/update_error.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace zanvel::updater {

class Ed25519KeyPair {
 public:
  // The raw 32-byte public half.
  const std::string& public_key() const { return public_key_; }
  // The raw 64-byte signature of `message`.
  std::string sign(std::string_view message) const;

 private:
  friend std::expected<Ed25519KeyPair, UpdateError> throwaway_key_pair();
  friend std::expected<Ed25519KeyPair, UpdateError> key_pair_from_pem(std::string_view private_pem);
  // Takes ownership of `key`, which must be an Ed25519 private key (null is an error).
  static std::expected<Ed25519KeyPair, UpdateError> adopt(EVP_PKEY* key);
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  std::shared_ptr<EVP_PKEY> key_;
  std::string public_key_;
};

// A fresh key pair from 32 random bytes used as the private seed.
std::expected<Ed25519KeyPair, UpdateError> throwaway_key_pair();

// The key pair of a PEM private key ("-----BEGIN PRIVATE KEY-----", Ed25519).
std::expected<Ed25519KeyPair, UpdateError> key_pair_from_pem(std::string_view private_pem);

struct SignedReleaseFixture {
  std::string manifest_json;
  std::string manifest_signature;
  std::string artifact_path;   // "/releases/<os>/<file name>"
  std::string signature_path;  // artifact_path + ".sig"
  std::string artifact_bytes;
  std::string artifact_signature;
};

// How long a published manifest holds and where it stands among those published before.
struct ManifestTerms {
  std::string expires = "2999-01-01T00:00:00Z";
  std::uint64_t sequence = 1;
};

std::expected<SignedReleaseFixture, UpdateError> signed_release_fixture(
    std::string_view base_url, TargetOs os, TargetArch arch, std::string_view version, std::uint64_t build,
    std::string artifact, const Ed25519KeyPair& manifest_key, const Ed25519KeyPair& artifact_key,
    const ManifestTerms& terms = {});

// The SHA-256 digest of `bytes` in lower-case hexadecimal.
std::string sha256_hex(std::string_view bytes);

}  // namespace zanvel::updater
