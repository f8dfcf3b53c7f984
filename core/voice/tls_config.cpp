#include "core/voice/tls_config.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/util/crypto.h"

namespace zanvel::voice::tls {

namespace {

namespace ssl = boost::asio::ssl;

constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
// ALPN wire form: one length byte, then the name.
constexpr unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

TlsConfigError last_error(std::string_view step) { return {std::string(step) + ": " + util::take_openssl_error()}; }

std::expected<void, TlsConfigError> add_pem_anchor(SSL_CTX* context, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!cert) {
    return std::unexpected(last_error("test anchor"));
  }
  const int added = X509_STORE_add_cert(SSL_CTX_get_cert_store(context), cert);
  X509_free(cert);
  if (added != 1) {
    return std::unexpected(last_error("test anchor"));
  }
  return {};
}

}  // namespace

RootStore load_root_store() { return RootStore(); }

RootStore with_test_anchor(RootStore roots, std::string pem) {
  roots.test_anchor_pem_ = std::move(pem);
  return roots;
}

std::expected<std::shared_ptr<ssl::context>, TlsConfigError> client_config() {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    return std::unexpected(last_error("protocol versions"));
  }
  if (SSL_CTX_set_cipher_list(native, kTls12Suites) != 1 || SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1) {
    return std::unexpected(last_error("cipher suites"));
  }
  if (SSL_CTX_set1_groups_list(native, kGroups) != 1) {
    return std::unexpected(last_error("key-exchange groups"));
  }
  if (SSL_CTX_set_alpn_protos(native, kAlpn, sizeof kAlpn) != 0) {
    return std::unexpected(last_error("application protocols"));
  }
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  return context;
}

std::expected<void, TlsConfigError> client_config_with_roots(ssl::context& context, const RootStore& roots) {
  SSL_CTX* native = context.native_handle();
  // The compiled-in bundle and folder, not the SSL_CERT_FILE and SSL_CERT_DIR variables. A
  // missing bundle leaves no anchor, so every server is refused.
  SSL_CTX_load_verify_locations(native, X509_get_default_cert_file(), X509_get_default_cert_dir());
  ERR_clear_error();
  if (roots.test_anchor_pem()) {
    if (auto added = add_pem_anchor(native, *roots.test_anchor_pem()); !added) {
      return added;
    }
  }
  context.set_verify_mode(ssl::verify_peer);
  return {};
}

LiveError invalid_custom_tls_error(const TlsConfigError&) {
  return LiveError::request_failed("invalid custom TLS configuration");
}

}  // namespace zanvel::voice::tls
