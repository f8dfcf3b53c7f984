// One accepted connection of the loopback server: reads requests one after another (keep-alive),
// enforces the header, body and read-time limits, runs the handler, and writes what its
// ResponseWriter asks for. Runs on its own strand; close() may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "core/http/headers.h"
#include "core/net/net_error.h"
#include "core/net/request.h"

namespace zanvel::net {
class ResponseWriter;
}

namespace zanvel::net::detail {

class ServerCore;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core);

  // Serves requests until the peer leaves, a limit is hit, a reply ends the connection or
  // close() is called.
  boost::asio::awaitable<void> serve(std::uint64_t id);
  // Closes the socket on the connection's strand; pending reads and writes fail.
  void close();
  boost::asio::any_io_executor executor() { return stream_.get_executor(); }

  // The writes behind ResponseWriter, for the request being answered.
  boost::asio::awaitable<std::expected<void, NetError>> write_whole(unsigned status, const http::Headers& headers,
                                                                    std::string body);
  boost::asio::awaitable<std::expected<void, NetError>> write_stream_head(unsigned status,
                                                                          const http::Headers& headers);
  boost::asio::awaitable<std::expected<void, NetError>> write_chunk(std::string_view bytes);
  boost::asio::awaitable<std::expected<void, NetError>> write_stream_end();

 private:
  // Why no request came: a status to answer with before closing, or none (just close).
  struct ReadFailure {
    std::optional<unsigned> status;
  };

  boost::asio::awaitable<std::expected<Request, ReadFailure>> read_request();
  boost::asio::awaitable<void> answer(const Request& request, ResponseWriter& writer);
  boost::asio::awaitable<void> refuse(unsigned status);
  boost::asio::awaitable<void> drain();
  void shut_down_send();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<ServerCore> core_;
  // The request being answered.
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_only_ = false;
  bool chunked_ = true;
};

}  // namespace zanvel::net::detail
