#include "core/http/response_stream.h"

namespace zanvel::http {

ResponseStream::ResponseStream(detail::TransferHandle transfer)
    : transfer_(std::move(transfer)),
      status_(transfer_.transfer().status()),
      headers_(transfer_.transfer().headers()) {}

boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> ResponseStream::next_chunk() {
  return transfer_.next_chunk(detail::ChunkTake::OnePiece);
}

boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> ResponseStream::next_bytes() {
  return transfer_.next_chunk(detail::ChunkTake::AllBuffered);
}

std::size_t ResponseStream::buffered_bytes() const {
  return transfer_.valid() ? transfer_.transfer().buffered_bytes() : 0;
}

}  // namespace zanvel::http
