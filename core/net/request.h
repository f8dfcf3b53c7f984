// One HTTP request as the loopback server read it, handed to the handler. A plain value; safe to
// copy between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/http/headers.h"

namespace zanvel::net {

struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // percent-encoded, as sent; "/" at the least
  std::string query;   // without the "?", percent-encoded; empty when there is none
  http::Headers headers;
  std::string body;

  // The first query parameter of that name, percent-decoded with "+" read as a space.
  std::optional<std::string> query_value(std::string_view name) const;
};

}  // namespace zanvel::net
