// A small HTTP/1.1 server on a loopback address for mocks, redirect listeners and local endpoints:
// keep-alive, several connections at once, limits on header and body size and on read time, 400
// for malformed requests, 500 for a handler that does not answer. It logs nothing itself.
// start() binds at once. stop() (also run by the destructor) is safe from any thread: the port is
// free when it returns, and every open connection is closed right after. Handlers still running
// then see their next write fail; stop() does not wait for them, so a handler owns (or shares)
// whatever it reads: capture state by value or by shared_ptr, never a raw pointer to an object
// that the caller of stop() frees next.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/net/net_error.h"
#include "core/net/request.h"
#include "core/net/response.h"
#include "core/net/response_writer.h"
#include "core/net/server_options.h"

namespace zanvel::net {

namespace detail {
class Listener;
}

class HttpServer {
 public:
  static std::expected<std::unique_ptr<HttpServer>, NetError> start(boost::asio::any_io_executor executor,
                                                                    Handler handler, ServerOptions options = {});
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" ("http://[::1]:PORT" for IPv6).
  std::string base_url() const;
  void stop();

 private:
  HttpServer(std::shared_ptr<detail::Listener> listener, std::uint16_t port, std::string host);

  std::shared_ptr<detail::Listener> listener_;
  std::uint16_t port_;
  std::string host_;
};

}  // namespace zanvel::net
