#include "cloud/testing/test_pki.h"

#include <mutex>
#include <optional>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/cloud/key_hash.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"

namespace zanvel::cloud::testing {
namespace {

constexpr const char* kCaName = "Zanvel Test CA";
constexpr const char* kServerName = "Zanvel Test Server";
constexpr const char* kNotBefore = "19750101000000Z";
constexpr const char* kNotAfter = "40960101000000Z";
constexpr int kRsaBits = 2048;

std::unexpected<std::string> library_error(std::string_view step) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof(text));
  return std::unexpected(std::string(step) + ": " + text);
}

PkeyHandle new_ec_key() {
  return PkeyHandle(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

// The bytes an OpenSSL i2d_ function writes through `encode`; empty when it fails.
template <class Encode>
std::string encoded(Encode encode) {
  unsigned char* bytes = nullptr;
  const int length = encode(&bytes);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

std::string public_point(EVP_PKEY* key) {
  return encoded([key](unsigned char** out) { return i2d_PublicKey(key, out); });
}

// The first 20 bytes of the SHA-256 of the public point, top bit cleared.
bool set_serial(X509* certificate, EVP_PKEY* key) {
  std::string digest = util::sha256(public_point(key)).substr(0, 20);
  digest[0] = static_cast<char>(digest[0] & 0x7F);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(digest.data()), 20, nullptr), BN_free);
  return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

bool set_name(X509_NAME* name, const char* common_name) {
  return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name), -1,
                                    -1, 0) == 1;
}

bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A version 3 certificate for `key`, with the fixed validity, issued in the CA's name.
std::shared_ptr<X509> new_certificate(EVP_PKEY* key, const char* subject) {
  std::shared_ptr<X509> certificate(X509_new(), X509_free);
  if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !set_serial(certificate.get(), key)) return nullptr;
  if (!set_name(X509_get_subject_name(certificate.get()), subject) ||
      !set_name(X509_get_issuer_name(certificate.get()), kCaName)) {
    return nullptr;
  }
  if (ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), kNotBefore) != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), kNotAfter) != 1 ||
      X509_set_pubkey(certificate.get(), key) != 1) {
    return nullptr;
  }
  return certificate;
}

std::string certificate_pem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string big_endian(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) return {};
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return bytes;
}

std::string public_key_der(EVP_PKEY* key) {
  return encoded([key](unsigned char** out) { return i2d_PUBKEY(key, out); });
}

std::expected<AttestationKeys, std::string> make_attestation_keys() {
  PkeyHandle key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kRsaBits)), EVP_PKEY_free);
  if (!key) return library_error("RSA key generation");
  AttestationKeys keys;
  keys.key_set = "{\"keys\":[{\"e\":\"" + util::base64_encode(big_endian(key.get(), "e"), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) +
                 "\",\"kid\":\"k1\",\"kty\":\"RSA\",\"n\":\"" + util::base64_encode(big_endian(key.get(), "n"), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) +
                 "\"}]}";
  keys.public_key_der = public_key_der(key.get());
  keys.public_key_pem =
      "-----BEGIN PUBLIC KEY-----\n" + util::base64_encode(keys.public_key_der) + "\n-----END PUBLIC KEY-----\n";
  keys.signing_key = std::move(key);
  return keys;
}

}  // namespace

std::expected<TestCa, std::string> make_test_ca() {
  PkeyHandle key = new_ec_key();
  if (!key) return library_error("CA key");
  auto certificate = new_certificate(key.get(), kCaName);
  if (!certificate || !add_extension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !add_extension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    return library_error("CA certificate");
  }
  std::string pem = certificate_pem(certificate.get());
  auto store = TrustAnchors::from_pem(pem);
  if (!store) return std::unexpected(store.error().message());
  return TestCa{std::move(key), std::move(certificate), std::move(*store), std::move(pem)};
}

std::expected<ServerCert, std::string> issue_server_cert(const TestCa& ca) {
  PkeyHandle key = new_ec_key();
  if (!key) return library_error("server key");
  auto certificate = new_certificate(key.get(), kServerName);
  if (!certificate ||
      !add_extension(certificate.get(), ca.certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
      X509_sign(certificate.get(), ca.key.get(), EVP_sha256()) <= 0) {
    return library_error("server certificate");
  }
  ServerCert server;
  server.certificate = encoded([&](unsigned char** out) { return i2d_X509(certificate.get(), out); });
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(EVP_PKEY2PKCS8(key.get()),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
  if (info) server.private_key = encoded([&](unsigned char** out) { return i2d_PKCS8_PRIV_KEY_INFO(info.get(), out); });
  if (server.private_key.empty()) return library_error("server key encoding");
  auto pin = pin::spki_sha256(server.certificate);
  if (!pin) return std::unexpected(std::string("missing test SPKI hash"));
  server.pin = std::move(*pin);
  return server;
}

std::expected<AttestationKeys, std::string> attestation_keys() {
  static std::mutex mutex;
  static std::optional<AttestationKeys> made;
  std::lock_guard lock(mutex);
  if (!made) {
    auto keys = make_attestation_keys();
    if (!keys) return std::unexpected(keys.error());
    made = std::move(*keys);
  }
  return *made;
}

}  // namespace zanvel::cloud::testing
