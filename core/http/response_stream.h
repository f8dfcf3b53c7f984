// A response whose status line and header fields are in and whose body arrives piece by piece.
// At most the client's stream buffer (256 KiB by default) is held for a reader that falls behind;
// beyond that the transfer pauses until the reader catches up. Dropping the stream, or cancelling
// a coroutine waiting in next_chunk(), stops the transfer at once and closes its connection.
// Movable, not copyable; one coroutine reads it at a time, from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/headers.h"
#include "core/http/http_error.h"
#include "core/http/transfer_handle.h"

namespace zanvel::http {

class ResponseStream {
 public:
  // An empty stream: no status, and next_chunk() fails. Streams come from Client::stream().
  ResponseStream() = default;
  explicit ResponseStream(detail::TransferHandle transfer);
  ResponseStream(ResponseStream&&) noexcept = default;
  ResponseStream& operator=(ResponseStream&&) noexcept = default;

  long status() const { return status_; }
  const Headers& headers() const { return headers_; }

  // The next piece of the body in order, std::nullopt after the last one, or the error that ended
  // the transfer (pieces that arrived before it come first).
  boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> next_chunk();
  // As next_chunk(), but every piece already received comes joined in one string, so a reader
  // that only needs the bytes in order takes a backlog in one step instead of one per piece.
  boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> next_bytes();

  // Body bytes received and not yet read; any thread may ask.
  std::size_t buffered_bytes() const;

 private:
  detail::TransferHandle transfer_;
  long status_ = 0;
  Headers headers_;
};

}  // namespace zanvel::http
