// The one error of the sealed cloud client: proving that a server is a released build of the
// product's cloud, and reaching it over the pinned connection. 24 kinds, each with the fixed
// sentence the user sees through the errors that wrap it. A plain value; safe to copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanvel::cloud {

enum class CloudErrorKind : std::uint8_t {
  NotSealedService,
  InvalidServiceAddress,
  RandomUnavailable,
  TlsConfig,
  Http,
  AttestationHttpStatus,
  InvalidAttestationResponse,
  MissingTlsLeaf,
  JwksUnavailable,
  JwksHttpStatus,
  InvalidJwksResponse,
  MalformedToken,
  UnsupportedAlgorithm,
  UnknownKeyId,
  InvalidSignature,
  TokenExpired,
  TokenNotYetValid,
  WrongIssuer,
  WrongAudience,
  WrongSoftwareName,
  DebugEnabled,
  UnreleasedDigest,
  NonceMismatch,
  WrapFailed,
};

class CloudError {
 public:
  // The kinds without fields.
  explicit CloudError(CloudErrorKind kind) : kind_(kind) {}

  static CloudError not_sealed_service(std::string host);
  static CloudError tls_config(std::string detail);
  static CloudError http(std::string host, std::string source);
  static CloudError attestation_http_status(std::string host, std::uint16_t status);
  static CloudError invalid_attestation_response(std::string host);
  static CloudError jwks_http_status(std::string host, std::uint16_t status);
  static CloudError invalid_jwks_response(std::string host);

  CloudErrorKind kind() const { return kind_; }
  std::string message() const;
  // The kind's name, and its fields as a record.
  std::string debug() const;

  friend bool operator==(const CloudError&, const CloudError&) = default;

 private:
  CloudErrorKind kind_;
  std::uint16_t status_ = 0;
  std::string text_;    // host or detail
  std::string source_;  // Http's client error
};

std::string_view kind_name(CloudErrorKind kind);

}  // namespace zanvel::cloud
