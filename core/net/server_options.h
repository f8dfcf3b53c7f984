// How the loopback server listens and what it accepts, and the handler type it calls for each
// request. Plain values; safe to copy between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/net/request.h"

namespace zanvel::net {

class ResponseWriter;

struct ServerOptions {
  std::string host = "127.0.0.1";  // a loopback address, or "localhost"
  std::uint16_t port = 0;          // 0: any free port
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_body_bytes = 8 * 1024 * 1024;
  // Each read of a request (and the wait for the next one on a kept-alive connection) must end
  // within this time, or the connection is closed.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(10);
};

// Answers one request through the writer. It runs on the connection's strand; the request stays
// valid until it returns. Returning without an answer gives the peer a 500.
using Handler = std::function<boost::asio::awaitable<void>(const Request&, ResponseWriter&)>;

}  // namespace zanvel::net
