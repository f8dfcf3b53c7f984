// The check of an attestation token: an RS256 JSON Web Token from the attestation service that
// names the server's image, says it runs confidential with debugging off, and carries the
// request's nonce and the server's key hashes. Pure: no I/O, no shared state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cloud/cloud_error.h"
#include "core/cloud/sealed_service.h"

namespace zanvel::cloud {

// One attestation key as a key set lists it; `n` and `e` in base64url.
struct Jwk {
  std::optional<std::string> kty;
  std::optional<std::string> kid;
  std::optional<std::string> n;
  std::optional<std::string> e;
};

// A key set element, or none when it is not an object or a member has the wrong type.
std::optional<Jwk> jwk_from_json(const nlohmann::ordered_json& value);

struct AttestationInput {
  std::string token;
  std::string nonce;
  const SealedService* service = nullptr;
  const std::set<std::string>* digests = nullptr;
  std::vector<Jwk> keys;
  std::optional<std::string> tls_key_hash;
  std::optional<std::string> server_key;  // DER
  std::int64_t now = 0;                   // 100-ns ticks since 1601
};

namespace attest {
// The token's image digest, or the first check that failed.
std::expected<std::string, CloudError> check_attestation_token(const AttestationInput& input);
}  // namespace attest

}  // namespace zanvel::cloud
