#include "core/cloud/cloud_error.h"

#include <array>

#include <fmt/format.h>

namespace zanvel::cloud {
namespace {

constexpr std::string_view kRejected = "sealed server attestation rejected: ";

constexpr std::array<std::string_view, 24> kNames = {
    "NotSealedService", "InvalidServiceAddress", "RandomUnavailable", "TlsConfig",
    "Http", "AttestationHttpStatus", "InvalidAttestationResponse", "MissingTlsLeaf",
    "JwksUnavailable", "JwksHttpStatus", "InvalidJwksResponse", "MalformedToken",
    "UnsupportedAlgorithm", "UnknownKeyId", "InvalidSignature", "TokenExpired",
    "TokenNotYetValid", "WrongIssuer", "WrongAudience", "WrongSoftwareName",
    "DebugEnabled", "UnreleasedDigest", "NonceMismatch", "WrapFailed",
};

// The rejection reasons of kinds MalformedToken to NonceMismatch, in declaration order.
constexpr std::array<std::string_view, 12> kRejections = {
    "malformed token",
    "unsupported algorithm",
    "unknown key id",
    "signature does not match the attestation keys",
    "token expired",
    "token not yet valid",
    "wrong issuer",
    "wrong audience",
    "not Confidential Space",
    "debugging is enabled",
    "image digest is not a released build",
    "nonce does not match",
};

}  // namespace

CloudError CloudError::not_sealed_service(std::string host) {
  CloudError error(CloudErrorKind::NotSealedService);
  error.text_ = std::move(host);
  return error;
}

CloudError CloudError::tls_config(std::string detail) {
  CloudError error(CloudErrorKind::TlsConfig);
  error.text_ = std::move(detail);
  return error;
}

CloudError CloudError::http(std::string host, std::string source) {
  CloudError error(CloudErrorKind::Http);
  error.text_ = std::move(host);
  error.source_ = std::move(source);
  return error;
}

CloudError CloudError::attestation_http_status(std::string host, std::uint16_t status) {
  CloudError error(CloudErrorKind::AttestationHttpStatus);
  error.text_ = std::move(host);
  error.status_ = status;
  return error;
}

CloudError CloudError::invalid_attestation_response(std::string host) {
  CloudError error(CloudErrorKind::InvalidAttestationResponse);
  error.text_ = std::move(host);
  return error;
}

CloudError CloudError::jwks_http_status(std::string host, std::uint16_t status) {
  CloudError error(CloudErrorKind::JwksHttpStatus);
  error.text_ = std::move(host);
  error.status_ = status;
  return error;
}

CloudError CloudError::invalid_jwks_response(std::string host) {
  CloudError error(CloudErrorKind::InvalidJwksResponse);
  error.text_ = std::move(host);
  return error;
}

std::string CloudError::message() const {
  switch (kind_) {
    case CloudErrorKind::NotSealedService:
      return text_ + " is not a sealed Zanvel server";
    case CloudErrorKind::InvalidServiceAddress:
      return "invalid sealed server address";
    case CloudErrorKind::RandomUnavailable:
      return "could not generate secure random bytes";
    case CloudErrorKind::TlsConfig:
      return "could not configure TLS client: " + text_;
    case CloudErrorKind::Http:
      return fmt::format("request to {} failed: {}", text_, source_);
    case CloudErrorKind::AttestationHttpStatus:
      return fmt::format("{} did not prove it is a sealed Zanvel server (HTTP {})", text_, status_);
    case CloudErrorKind::InvalidAttestationResponse:
      return text_ + " did not prove it is a sealed Zanvel server (invalid response)";
    case CloudErrorKind::MissingTlsLeaf:
      return "the sealed server's TLS certificate was not seen";
    case CloudErrorKind::JwksUnavailable:
      return "attestation keys are unavailable";
    case CloudErrorKind::JwksHttpStatus:
      return fmt::format("could not read attestation keys from {} (HTTP {})", text_, status_);
    case CloudErrorKind::InvalidJwksResponse:
      return fmt::format("could not read attestation keys from {} (invalid JSON)", text_);
    case CloudErrorKind::WrapFailed:
      return "could not wrap the key for the sealed server";
    default:
      break;
  }
  const auto index = static_cast<std::size_t>(kind_) - static_cast<std::size_t>(CloudErrorKind::MalformedToken);
  return std::string(kRejected) + std::string(kRejections[index]);
}

std::string CloudError::debug() const {
  const std::string_view name = kind_name(kind_);
  switch (kind_) {
    case CloudErrorKind::NotSealedService:
    case CloudErrorKind::InvalidAttestationResponse:
    case CloudErrorKind::InvalidJwksResponse:
      return fmt::format("{} {{ host: \"{}\" }}", name, text_);
    case CloudErrorKind::TlsConfig:
      return fmt::format("{} {{ detail: \"{}\" }}", name, text_);
    case CloudErrorKind::Http:
      return fmt::format("{} {{ host: \"{}\", source: \"{}\" }}", name, text_, source_);
    case CloudErrorKind::AttestationHttpStatus:
    case CloudErrorKind::JwksHttpStatus:
      return fmt::format("{} {{ host: \"{}\", status: {} }}", name, text_, status_);
    default:
      return std::string(name);
  }
}

std::string_view kind_name(CloudErrorKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

}  // namespace zanvel::cloud
