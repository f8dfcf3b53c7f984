#include "core/cloud/cloud_error.h"

#include <gtest/gtest.h>

namespace zanvel::cloud {
namespace {

TEST(CloudErrorTest, EveryKindShowsItsFixedSentence) {
  const std::pair<CloudError, std::string> cases[] = {
      {CloudError::not_sealed_service("evil.example"), "evil.example is not a sealed Zanvel server"},
      {CloudError(CloudErrorKind::InvalidServiceAddress), "invalid sealed server address"},
      {CloudError(CloudErrorKind::RandomUnavailable), "could not generate secure random bytes"},
      {CloudError::tls_config("no trust anchors"), "could not configure TLS client: no trust anchors"},
      {CloudError::http("gw.example", "timed out"), "request to gw.example failed: timed out"},
      {CloudError::attestation_http_status("gw.example", 503),
       "gw.example did not prove it is a sealed Zanvel server (HTTP 503)"},
      {CloudError::invalid_attestation_response("The server"),
       "The server did not prove it is a sealed Zanvel server (invalid response)"},
      {CloudError(CloudErrorKind::MissingTlsLeaf), "the sealed server's TLS certificate was not seen"},
      {CloudError(CloudErrorKind::JwksUnavailable), "attestation keys are unavailable"},
      {CloudError::jwks_http_status("keys.example", 404), "could not read attestation keys from keys.example (HTTP 404)"},
      {CloudError::invalid_jwks_response("the attestation keys"),
       "could not read attestation keys from the attestation keys (invalid JSON)"},
      {CloudError(CloudErrorKind::MalformedToken), "sealed server attestation rejected: malformed token"},
      {CloudError(CloudErrorKind::UnsupportedAlgorithm), "sealed server attestation rejected: unsupported algorithm"},
      {CloudError(CloudErrorKind::UnknownKeyId), "sealed server attestation rejected: unknown key id"},
      {CloudError(CloudErrorKind::InvalidSignature),
       "sealed server attestation rejected: signature does not match the attestation keys"},
      {CloudError(CloudErrorKind::TokenExpired), "sealed server attestation rejected: token expired"},
      {CloudError(CloudErrorKind::TokenNotYetValid), "sealed server attestation rejected: token not yet valid"},
      {CloudError(CloudErrorKind::WrongIssuer), "sealed server attestation rejected: wrong issuer"},
      {CloudError(CloudErrorKind::WrongAudience), "sealed server attestation rejected: wrong audience"},
      {CloudError(CloudErrorKind::WrongSoftwareName), "sealed server attestation rejected: not Confidential Space"},
      {CloudError(CloudErrorKind::DebugEnabled), "sealed server attestation rejected: debugging is enabled"},
      {CloudError(CloudErrorKind::UnreleasedDigest),
       "sealed server attestation rejected: image digest is not a released build"},
      {CloudError(CloudErrorKind::NonceMismatch), "sealed server attestation rejected: nonce does not match"},
      {CloudError(CloudErrorKind::WrapFailed), "could not wrap the key for the sealed server"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message) << kind_name(error.kind());
}

TEST(CloudErrorTest, DebugFormNamesTheKindAndItsFields) {
  EXPECT_EQ(CloudError::attestation_http_status("h", 500).debug(), "AttestationHttpStatus { host: \"h\", status: 500 }");
  EXPECT_EQ(CloudError::http("h", "refused").debug(), "Http { host: \"h\", source: \"refused\" }");
  EXPECT_EQ(CloudError(CloudErrorKind::NonceMismatch).debug(), "NonceMismatch");
}

}  // namespace
}  // namespace zanvel::cloud
