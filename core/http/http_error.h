// The error of an outbound HTTP exchange: what kind of failure it was and a readable message
// (libcurl's own description where libcurl failed). A plain value; safe to copy between threads.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::http {

enum class HttpErrorKind {
  Timeout,    // a time limit of the request ran out (whole, connect or low speed)
  Connect,    // the host could not be resolved or reached
  Tls,        // the TLS handshake or the certificate check failed
  Cancelled,  // the caller dropped or cancelled the request
  TooLarge,   // the reply exceeded a size limit
  Other,      // anything else, including requests refused before any traffic
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  std::string message;

  friend bool operator==(const HttpError&, const HttpError&) = default;
};

// "timeout", "connect", "tls", "cancelled", "too large", "other".
std::string_view to_string(HttpErrorKind kind);

}  // namespace zanvel::http
