#include "core/net/connection.h"

#include <algorithm>
#include <array>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include "core/net/response_writer.h"
#include "core/net/server_core.h"

namespace zanvel::net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

using namespace std::chrono_literals;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// After an error reply the peer may still be sending; reading a little of it before closing lets
// the reply arrive instead of a reset.
constexpr std::size_t kDrainLimitBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTimeLimit = 2s;

std::uint32_t clamp_limit(std::size_t bytes) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

// The status a read error is answered with, or none when the connection just ends.
std::optional<unsigned> status_for(const boost::system::error_code& error) {
  if (error == bhttp::error::header_limit) return 431;
  if (error == bhttp::error::body_limit) return 413;
  if (error == bhttp::error::end_of_stream || error == bhttp::error::partial_message) return std::nullopt;
  if (error.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) return 400;
  return std::nullopt;
}

std::string_view reason_text(unsigned status) {
  switch (status) {
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

// Built outside the coroutine: g++ 12 cannot place string literals of a braced initializer in a
// coroutine frame.
Response internal_error_reply() {
  return Response{500, {{"Content-Type", "text/plain; charset=utf-8"}}, "Internal Server Error"};
}

bool is_managed_field(std::string_view name) {
  return http::equals_ignoring_case(name, "Content-Length") || http::equals_ignoring_case(name, "Transfer-Encoding") ||
         http::equals_ignoring_case(name, "Connection");
}

template <class Message>
void copy_fields(const http::Headers& headers, Message& message) {
  for (const auto& [name, value] : headers) {
    if (!is_managed_field(name)) message.insert(name, value);
  }
}

std::expected<void, NetError> written(const boost::system::error_code& error) {
  if (!error) return {};
  return std::unexpected(NetError{NetErrorKind::Closed, error.message()});
}

std::optional<Request> make_request(bhttp::request<bhttp::string_body>& message) {
  const std::string target(message.target());
  const auto url = boost::urls::parse_uri_reference(target);
  if (!url) return std::nullopt;
  Request request;
  request.method = std::string(message.method_string());
  request.target = target;
  request.path = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
  if (url->has_query()) request.query = std::string(url->encoded_query());
  for (const auto& field : message) request.headers.add(std::string(field.name_string()), std::string(field.value()));
  request.body = std::move(message.body());
  return request;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core)
    : stream_(std::move(socket)), core_(std::move(core)) {}

void Connection::close() {
  asio::post(stream_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    self->stream_.close();
  });
}

asio::awaitable<void> Connection::serve(std::uint64_t id) {
  struct Withdraw {
    ServerCore& core;
    std::uint64_t id;
    ~Withdraw() { core.withdraw(id); }
  } withdraw{*core_, id};

  for (;;) {
    auto request = co_await read_request();
    if (!request) {
      if (request.error().status) co_await refuse(*request.error().status);
      stream_.close();
      co_return;
    }
    ResponseWriter writer(*this);
    co_await answer(*request, writer);
    if (!writer.complete() || !keep_alive_) {
      shut_down_send();
      stream_.close();
      co_return;
    }
  }
}

asio::awaitable<std::expected<Request, Connection::ReadFailure>> Connection::read_request() {
  const ServerOptions& options = core_->options();
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(clamp_limit(options.max_header_bytes));
  parser.body_limit(static_cast<std::uint64_t>(options.max_body_bytes));

  stream_.expires_after(options.read_timeout);
  auto [header_error, header_bytes] = co_await bhttp::async_read_header(stream_, buffer_, parser, kAwait);
  if (header_error) co_return std::unexpected(ReadFailure{status_for(header_error)});

  const auto& message = parser.get();
  version_ = message.version();
  keep_alive_ = message.keep_alive();
  head_only_ = message.method() == bhttp::verb::head;
  chunked_ = version_ >= 11;
  const auto expect = message[bhttp::field::expect];
  if (!parser.is_done() && http::equals_ignoring_case(std::string_view(expect.data(), expect.size()), "100-continue")) {
    bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, version_};
    auto [continue_error, continue_bytes] = co_await bhttp::async_write(stream_, go_on, kAwait);
    if (continue_error) co_return std::unexpected(ReadFailure{});
  }
  if (!parser.is_done()) {
    stream_.expires_after(options.read_timeout);
    auto [body_error, body_bytes] = co_await bhttp::async_read(stream_, buffer_, parser, kAwait);
    if (body_error) co_return std::unexpected(ReadFailure{status_for(body_error)});
  }
  stream_.expires_never();

  auto request = make_request(parser.get());
  if (!request) co_return std::unexpected(ReadFailure{400});
  co_return std::move(*request);
}

asio::awaitable<void> Connection::answer(const Request& request, ResponseWriter& writer) {
  try {
    co_await core_->handler()(request, writer);
  } catch (...) {
    // A throwing handler is answered like one that returned without a reply.
  }
  if (!writer.answered()) {
    co_await writer.send(internal_error_reply());
  }
}

asio::awaitable<void> Connection::refuse(unsigned status) {
  keep_alive_ = false;
  bhttp::response<bhttp::string_body> reply;
  reply.version(11);
  reply.result(status);
  reply.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  reply.keep_alive(false);
  reply.body() = std::string(reason_text(status));
  reply.prepare_payload();
  stream_.expires_after(kDrainTimeLimit);
  auto [error, bytes] = co_await bhttp::async_write(stream_, reply, kAwait);
  if (!error) co_await drain();
}

asio::awaitable<void> Connection::drain() {
  shut_down_send();
  stream_.expires_after(kDrainTimeLimit);
  std::array<char, 16 * 1024> scratch;
  std::size_t drained = 0;
  while (drained < kDrainLimitBytes) {
    auto [error, bytes] = co_await stream_.async_read_some(asio::buffer(scratch), kAwait);
    if (error) break;
    drained += bytes;
  }
}

void Connection::shut_down_send() {
  boost::system::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

asio::awaitable<std::expected<void, NetError>> Connection::write_whole(unsigned status, const http::Headers& headers,
                                                                       std::string body) {
  bhttp::response<bhttp::string_body> reply;
  reply.version(version_);
  reply.result(status);
  copy_fields(headers, reply);
  reply.keep_alive(keep_alive_);
  reply.body() = std::move(body);
  reply.prepare_payload();
  if (head_only_) {
    bhttp::response_serializer<bhttp::string_body> serializer(reply);
    auto [error, bytes] = co_await bhttp::async_write_header(stream_, serializer, kAwait);
    co_return written(error);
  }
  auto [error, bytes] = co_await bhttp::async_write(stream_, reply, kAwait);
  co_return written(error);
}

asio::awaitable<std::expected<void, NetError>> Connection::write_stream_head(unsigned status,
                                                                             const http::Headers& headers) {
  bhttp::response<bhttp::empty_body> head;
  head.version(version_);
  head.result(status);
  copy_fields(headers, head);
  // An HTTP/1.0 peer knows no chunks: the body then ends with the connection.
  if (!chunked_) keep_alive_ = false;
  head.keep_alive(keep_alive_);
  if (chunked_) head.chunked(true);
  bhttp::response_serializer<bhttp::empty_body> serializer(head);
  auto [error, bytes] = co_await bhttp::async_write_header(stream_, serializer, kAwait);
  co_return written(error);
}

asio::awaitable<std::expected<void, NetError>> Connection::write_chunk(std::string_view bytes) {
  if (head_only_) co_return std::expected<void, NetError>{};
  const auto piece = asio::buffer(bytes.data(), bytes.size());
  if (chunked_) {
    auto [error, count] = co_await asio::async_write(stream_, bhttp::make_chunk(piece), kAwait);
    co_return written(error);
  }
  auto [error, count] = co_await asio::async_write(stream_, piece, kAwait);
  co_return written(error);
}

asio::awaitable<std::expected<void, NetError>> Connection::write_stream_end() {
  if (head_only_ || !chunked_) co_return std::expected<void, NetError>{};
  auto [error, count] = co_await asio::async_write(stream_, bhttp::make_chunk_last(), kAwait);
  co_return written(error);
}

}  // namespace zanvel::net::detail
