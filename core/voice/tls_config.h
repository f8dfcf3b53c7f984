// The TLS client configuration of the live voice WebSocket, on OpenSSL 3: TLS 1.3 and 1.2 (1.2
// only with the six ECDHE AES-GCM and ChaCha20 suites), groups X25519, P-256 and P-384, ALPN
// "http/1.1", peer and host-name verification against the system CA bundle. Only test builders
// add a test anchor. Each call builds a new context; a built context is safe to share between
// connections.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "core/voice/end_reason.h"

namespace zanvel::voice::tls {

// The trust anchors: the system CA bundle and, for tests, one extra anchor in PEM.
class RootStore {
 public:
  const std::optional<std::string>& test_anchor_pem() const { return test_anchor_pem_; }

 private:
  friend RootStore load_root_store();
  friend RootStore with_test_anchor(RootStore roots, std::string pem);
  RootStore() = default;

  std::optional<std::string> test_anchor_pem_;
};

// The system CA bundle (read when a configuration is built). Cannot fail.
RootStore load_root_store();

// Test builders only: `roots` that also trust the certificate `pem`.
RootStore with_test_anchor(RootStore roots, std::string pem);

struct TlsConfigError {
  std::string message;
};

// Protocol versions, cipher suites, groups and ALPN "http/1.1"; verification still off.
std::expected<std::shared_ptr<boost::asio::ssl::context>, TlsConfigError> client_config();

// Turns on peer verification against `roots`.
std::expected<void, TlsConfigError> client_config_with_roots(boost::asio::ssl::context& context,
                                                             const RootStore& roots);

// LiveError::Request "invalid custom TLS configuration"; the library's text is dropped.
LiveError invalid_custom_tls_error(const TlsConfigError& error);

}  // namespace zanvel::voice::tls
