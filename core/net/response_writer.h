// How a handler answers one request: either send() a whole Response once, or start_stream(), then
// write_chunk() any number of times (each piece goes to the peer at once, in chunked transfer
// encoding) and finish(). Every call reports a closed connection or a misuse as an error; after a
// failed write nothing more reaches the peer. Used only by the handler's coroutine, on the
// connection's strand.
#pragma once

#include <expected>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/headers.h"
#include "core/net/net_error.h"
#include "core/net/response.h"

namespace zanvel::net {

namespace detail {
class Connection;
}

class ResponseWriter {
 public:
  explicit ResponseWriter(detail::Connection& connection) : connection_(connection) {}
  ResponseWriter(const ResponseWriter&) = delete;
  ResponseWriter& operator=(const ResponseWriter&) = delete;

  boost::asio::awaitable<std::expected<void, NetError>> send(Response response);

  boost::asio::awaitable<std::expected<void, NetError>> start_stream(unsigned status, http::Headers headers = {});
  // An empty piece writes nothing (an empty chunk would end the body).
  boost::asio::awaitable<std::expected<void, NetError>> write_chunk(std::string_view bytes);
  boost::asio::awaitable<std::expected<void, NetError>> finish();

  // A reply has begun (sent whole or stream started).
  bool answered() const { return state_ != State::Idle; }
  // A whole reply went out: sent, or streamed and finished.
  bool complete() const { return state_ == State::Done; }

 private:
  enum class State { Idle, Streaming, Done, Broken };

  std::expected<void, NetError> check_reply(unsigned status, const http::Headers& headers, bool has_body) const;
  std::expected<void, NetError> record(std::expected<void, NetError> written, State next);

  detail::Connection& connection_;
  State state_ = State::Idle;
};

}  // namespace zanvel::net
