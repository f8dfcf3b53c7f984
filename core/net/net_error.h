// The error of the loopback HTTP server: starting it, or answering a request. A plain value; safe
// to copy between threads.
#pragma once

#include <string>

namespace zanvel::net {

enum class NetErrorKind {
  Address,  // the host is not a loopback address
  Bind,     // the listening socket could not be opened, bound or put to listen
  Closed,   // the peer or the server closed the connection; nothing more can be written
  Misuse,   // the handler answered in a way HTTP does not allow (twice, a chunk before the start...)
};

struct NetError {
  NetErrorKind kind = NetErrorKind::Closed;
  std::string message;

  friend bool operator==(const NetError&, const NetError&) = default;
};

}  // namespace zanvel::net
