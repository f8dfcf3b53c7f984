#include "core/net/response_writer.h"

#include <fmt/format.h>

#include "core/net/connection.h"

namespace zanvel::net {

namespace {

std::unexpected<NetError> misuse(std::string message) {
  return std::unexpected(NetError{NetErrorKind::Misuse, std::move(message)});
}

bool forbids_body(unsigned status) { return status == 204 || status == 304; }

}  // namespace

std::expected<void, NetError> ResponseWriter::check_reply(unsigned status, const http::Headers& headers,
                                                          bool has_body) const {
  if (state_ != State::Idle) return misuse("the request was already answered");
  if (status < 200 || status > 999) return misuse(fmt::format("{} is not a final HTTP status", status));
  if (has_body && forbids_body(status)) return misuse(fmt::format("a {} reply carries no body", status));
  for (const auto& [name, value] : headers) {
    if (!http::is_valid_field_name(name)) return misuse(fmt::format("invalid header name \"{}\"", name));
    if (!http::is_valid_field_value(value)) return misuse(fmt::format("invalid value for header \"{}\"", name));
  }
  return {};
}

std::expected<void, NetError> ResponseWriter::record(std::expected<void, NetError> written, State next) {
  state_ = written ? next : State::Broken;
  return written;
}

boost::asio::awaitable<std::expected<void, NetError>> ResponseWriter::send(Response response) {
  if (auto checked = check_reply(response.status, response.headers, !response.body.empty()); !checked) {
    co_return checked;
  }
  state_ = State::Broken;  // until the write succeeds
  auto written = co_await connection_.write_whole(response.status, response.headers, std::move(response.body));
  co_return record(std::move(written), State::Done);
}

boost::asio::awaitable<std::expected<void, NetError>> ResponseWriter::start_stream(unsigned status,
                                                                                   http::Headers headers) {
  if (auto checked = check_reply(status, headers, true); !checked) co_return checked;
  state_ = State::Broken;
  auto written = co_await connection_.write_stream_head(status, headers);
  co_return record(std::move(written), State::Streaming);
}

boost::asio::awaitable<std::expected<void, NetError>> ResponseWriter::write_chunk(std::string_view bytes) {
  if (state_ == State::Broken) co_return std::unexpected(NetError{NetErrorKind::Closed, "the connection is closed"});
  if (state_ != State::Streaming) co_return misuse("write_chunk() needs a started, unfinished stream");
  if (bytes.empty()) co_return std::expected<void, NetError>{};
  auto written = co_await connection_.write_chunk(bytes);
  co_return record(std::move(written), State::Streaming);
}

boost::asio::awaitable<std::expected<void, NetError>> ResponseWriter::finish() {
  if (state_ == State::Broken) co_return std::unexpected(NetError{NetErrorKind::Closed, "the connection is closed"});
  if (state_ != State::Streaming) co_return misuse("finish() needs a started, unfinished stream");
  auto written = co_await connection_.write_stream_end();
  co_return record(std::move(written), State::Done);
}

}  // namespace zanvel::net
