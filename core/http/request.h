// What an outbound HTTP request asks for and what comes back. Plain values; safe to copy between
// threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/http/headers.h"

namespace zanvel::http {

// Plain http:// is only sent to loopback hosts unless a request opts in.
enum class AllowPlainHttp { No, Yes };
// Whether redirects are followed (each hop under the same URL rules) or returned as they are.
enum class FollowRedirects { No, Yes };
// Whether a final status of 400 or above fails the request before its body is read.
enum class FailOnErrorStatus { No, Yes };

// Set up on the OpenSSL SSL_CTX of each new TLS connection a request opens (trust anchors, a
// certificate verifier of its own). Connections of such requests never resume a TLS session.
class TlsSetup {
 public:
  virtual ~TlsSetup() = default;
  // `ssl_ctx` is the connection's SSL_CTX*; false fails the connection.
  virtual bool apply(void* ssl_ctx) const = 0;
};

inline constexpr std::size_t kDefaultMaxResponseBytes = 64 * 1024 * 1024;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{0};  // the whole exchange; 0 = none
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // The transfer fails when less than one byte a second moves for this long; 0 = never.
  std::chrono::milliseconds low_speed_timeout{0};
  AllowPlainHttp allow_plain_http = AllowPlainHttp::No;
  // Bodies collected whole (Client::send, send_blocking) above this size fail with TooLarge.
  // Streams are not limited: their reader takes the body piece by piece.
  std::size_t max_response_bytes = kDefaultMaxResponseBytes;
  FollowRedirects follow_redirects = FollowRedirects::No;
  FailOnErrorStatus fail_on_error_status = FailOnErrorStatus::No;
  std::shared_ptr<const TlsSetup> tls;
};

struct Response {
  long status = 0;
  Headers headers;
  std::string body;
};

}  // namespace zanvel::http
