// The hermetic test PKI, made at run time: a private certificate authority, server certificates
// for 127.0.0.1 signed by it (ECDSA P-256), the trust store that holds only that authority, and
// the process's RSA attestation signing key with the key set that publishes it. For tests and
// self-tests only; nothing here is a built-in key. Safe from any thread.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/cloud/trust_anchors.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace zanvel::cloud::testing {

using PkeyHandle = std::shared_ptr<EVP_PKEY>;

struct TestCa {
  PkeyHandle key;
  std::shared_ptr<X509> certificate;
  TrustAnchors trust_store;
  std::string certificate_pem;
};

struct ServerCert {
  std::string private_key;  // PKCS#8 DER
  std::string certificate;  // DER
  std::string pin;          // key hash of `certificate`
};

struct AttestationKeys {
  std::string key_set;  // {"keys":[{"e","kid":"k1","kty":"RSA","n"}]}
  std::string public_key_pem;
  PkeyHandle signing_key;
  std::string public_key_der;
};

// The error texts of the certificate library, or "missing test SPKI hash".
std::expected<TestCa, std::string> make_test_ca();
std::expected<ServerCert, std::string> issue_server_cert(const TestCa& ca);
// Made on the first call, then shared by the whole process.
std::expected<AttestationKeys, std::string> attestation_keys();

}  // namespace zanvel::cloud::testing
