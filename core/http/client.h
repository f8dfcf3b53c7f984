// The outbound HTTP client: libcurl's multi interface driven on the given Asio executor (on the
// one under it when it is a strand), with TLS verified against the system's certificates, HTTP/2
// where the server offers it, compressed replies, proxies from the environment, and plain http://
// only to loopback hosts unless a request allows it. Requests running at the same time are spread
// over a few multi handles, each driven on a strand of its own, so their libcurl work runs on
// separate threads; a new request goes to a handle that runs none when there is one, and so over a
// connection it kept. One client per process is enough; it is safe to call from any thread, and
// requests still running when it is destroyed end with Cancelled. A caller on another execution context
// whose context ends while it waits goes with that context, unresumed.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/http/headers.h"
#include "core/http/http_error.h"
#include "core/http/request.h"
#include "core/http/response_stream.h"

namespace zanvel::http {

namespace asio = boost::asio;

inline constexpr std::size_t kDefaultStreamBufferBytes = 256 * 1024;

struct ClientOptions {
  // How many body bytes a stream holds for a reader that is behind before the transfer pauses.
  std::size_t stream_buffer_bytes = kDefaultStreamBufferBytes;
};

namespace detail {
class HandlePool;
class MultiDriver;
}

class Client {
 public:
  explicit Client(asio::any_io_executor executor, ClientOptions options = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // The whole exchange: completes when the body is in (up to request.max_response_bytes).
  asio::awaitable<std::expected<Response, HttpError>> send(Request request) const;

  // Completes as soon as the status line and header fields are in; the body follows through the
  // stream. Any status is a success here; the caller judges it.
  asio::awaitable<std::expected<ResponseStream, HttpError>> stream(Request request) const;

 private:
  // A driver no transfer handle uses, else the one the fewest use.
  const std::shared_ptr<detail::MultiDriver>& pick_driver() const;

  std::vector<std::shared_ptr<detail::MultiDriver>> drivers_;
  std::shared_ptr<detail::HandlePool> handles_;
  ClientOptions options_;
};

}  // namespace zanvel::http
