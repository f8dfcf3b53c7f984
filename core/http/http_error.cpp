#include "core/http/http_error.h"

namespace zanvel::http {

std::string_view to_string(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Timeout: return "timeout";
    case HttpErrorKind::Connect: return "connect";
    case HttpErrorKind::Tls: return "tls";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::TooLarge: return "too large";
    case HttpErrorKind::Other: return "other";
  }
  return "other";
}

}  // namespace zanvel::http
