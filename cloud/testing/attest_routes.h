// The router of the hermetic HTTPS test server: the attestation route, which mints an RS256
// attestation token in the shape the sealed client checks, "/health" and "/v1/live", with the
// request counters the sealed self-test reads. For tests and self-tests only. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/ssl/context.hpp>

#include "cloud/testing/test_pki.h"

namespace zanvel::cloud::testing {

// What the test changes between cases and the counters it reads; one mutex guards it all.
struct TlsSlot {
  std::mutex mutex;
  std::string tls_binding;
  std::shared_ptr<boost::asio::ssl::context> server_config;
  std::uint64_t attestation_requests = 0;
  std::uint64_t service_requests = 0;
  bool refuse_attestation = false;
};

// Read-only once the server started.
struct TestServerState {
  std::string audience;  // "https://127.0.0.1:PORT"
  std::string image_digest;
  std::string public_key;   // PEM
  std::string key_binding;  // DER whose hash is the third "eat_nonce" entry
  PkeyHandle signing_key;
  std::shared_ptr<TlsSlot> tls_slot;
};

struct RouteReply {
  std::string status;  // "200 OK"
  std::string body;
};

RouteReply route_request(const TestServerState& state, std::string_view target, bool refuse_attestation,
                         std::string_view tls_binding);

// The token for `nonce`, or none when the RSA operation fails.
std::optional<std::string> mint_token(const TestServerState& state, std::string_view nonce, std::string_view tls_binding,
                                      std::int64_t unix_seconds);

// base64url(header) "." base64url(claims) "." base64url(RS256 signature with `key`).
std::optional<std::string> signed_token(EVP_PKEY* key, std::string_view header, std::string_view claims);

// "HTTP/1.1 <status>", JSON content type, the length, "Connection: close", then the body.
std::string reply_frame(const RouteReply& reply);

// (attestation_requests, service_requests), read together.
std::pair<std::uint64_t, std::uint64_t> read_request_counts(TlsSlot& slot);

}  // namespace zanvel::cloud::testing
