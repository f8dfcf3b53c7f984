// A whole reply a handler gives the loopback server: status, header fields and body. The server
// adds Content-Length and Connection itself. A plain value; safe to copy between threads.
#pragma once

#include <string>

#include "core/http/headers.h"

namespace zanvel::net {

struct Response {
  unsigned status = 200;
  http::Headers headers;
  std::string body;
};

}  // namespace zanvel::net
