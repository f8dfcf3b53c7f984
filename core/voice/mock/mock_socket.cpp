#include "core/voice/mock/mock_socket.h"

#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "core/json/reader.h"
#include "core/json/writer.h"

namespace zanvel::voice::mock {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

enum class NumberKind { Integer, Fraction, None };

NumberKind number_kind(const nlohmann::json& value) {
  if (value.is_number_integer()) return NumberKind::Integer;
  if (value.is_number_float()) return NumberKind::Fraction;
  return NumberKind::None;
}

}  // namespace

std::expected<std::shared_ptr<asio::ip::tcp::acceptor>, boost::system::error_code> bind_loopback_listener(
    asio::any_io_executor executor) {
  auto listener = std::make_shared<asio::ip::tcp::acceptor>(executor);
  boost::system::error_code error;
  const asio::ip::tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  listener->open(loopback.protocol(), error);
  if (!error) listener->bind(loopback, error);
  if (!error) listener->listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error);
  return listener;
}

asio::awaitable<std::expected<PendingUpgrade, LiveMockError>> read_upgrade(asio::ip::tcp::acceptor& listener) {
  auto [accept_error, socket] = co_await listener.async_accept(kTuple);
  if (accept_error) {
    co_return std::unexpected(LiveMockError::io(accept_error.message()));
  }
  PendingUpgrade pending{std::move(socket), {}, {}};
  auto [read_error, size] = co_await http::async_read(pending.socket, pending.buffer, pending.request, kTuple);
  (void)size;
  if (read_error) {
    co_return std::unexpected(LiveMockError::websocket(read_error.message()));
  }
  co_return std::move(pending);
}

asio::awaitable<std::expected<std::unique_ptr<MockStream>, LiveMockError>> accept_upgrade(PendingUpgrade pending) {
  auto stream = std::make_unique<MockStream>(std::move(pending.socket));
  auto [error] = co_await stream->ws.async_accept(pending.request, kTuple);
  if (error) {
    co_return std::unexpected(LiveMockError::websocket(error.message()));
  }
  co_return std::move(stream);
}

asio::awaitable<void> refuse_upgrade(PendingUpgrade pending, unsigned status, std::string_view body) {
  http::response<http::string_body> response{static_cast<http::status>(status), pending.request.version()};
  response.body() = std::string(body);
  response.prepare_payload();
  co_await http::async_write(pending.socket, response, kTuple);
  boost::system::error_code ignored;
  pending.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  pending.socket.close(ignored);
}

asio::awaitable<std::expected<std::unique_ptr<MockStream>, LiveMockError>> serve_handshake(
    asio::ip::tcp::acceptor& listener, const std::function<bool(const UpgradeRequest&)>& check) {
  auto pending = co_await read_upgrade(listener);
  if (!pending) {
    co_return std::unexpected(pending.error());
  }
  if (!check(pending->request)) {
    co_await refuse_upgrade(std::move(*pending), 403, "unexpected upgrade");
    co_return std::unexpected(LiveMockError::websocket("unexpected upgrade"));
  }
  co_return co_await accept_upgrade(std::move(*pending));
}

asio::awaitable<MockMessage> read_message(MockStream& stream) {
  stream.buffer.clear();
  auto [error, size] = co_await stream.ws.async_read(stream.buffer, kTuple);
  (void)size;
  if (!error) {
    co_return MockMessage{stream.ws.got_text() ? MockMessage::Kind::Text : MockMessage::Kind::Binary,
                          beast::buffers_to_string(stream.buffer.data()), std::nullopt, {}};
  }
  if (error == websocket::error::closed) {
    MockMessage close{MockMessage::Kind::Close, {}, std::nullopt, {}};
    if (stream.ws.reason().code != websocket::close_code::none) {
      close.close_code = static_cast<std::uint16_t>(stream.ws.reason().code);
    }
    co_return close;
  }
  co_return MockMessage{MockMessage::Kind::End, {}, std::nullopt, error};
}

bool MockMessage::stream_ended() const {
  return kind == Kind::End && (error == asio::error::eof || error == beast::http::error::end_of_stream);
}

asio::awaitable<std::expected<nlohmann::json, LiveMockError>> read_json(MockStream& stream, std::string_view label) {
  const MockMessage message = co_await read_message(stream);
  if (message.kind != MockMessage::Kind::Text) {
    co_return std::unexpected(LiveMockError::unexpected(label));
  }
  auto parsed = zanvel::json::parse_sorted(message.payload);
  if (!parsed) {
    co_return std::unexpected(LiveMockError::json());
  }
  co_return std::move(*parsed);
}

asio::awaitable<std::expected<void, LiveMockError>> expect_json(MockStream& stream, const nlohmann::json& expected,
                                                              std::string_view label) {
  auto value = co_await read_json(stream, label);
  if (!value) {
    co_return std::unexpected(value.error());
  }
  if (!json_strictly_equal(*value, expected)) {
    co_return std::unexpected(LiveMockError::unexpected(label));
  }
  co_return std::expected<void, LiveMockError>{};
}

asio::awaitable<std::expected<void, LiveMockError>> send_message(MockStream& stream, std::string_view view) {
  const std::string text(view);
  stream.ws.text(true);
  auto [error, size] = co_await stream.ws.async_write(asio::buffer(text), kTuple);
  (void)size;
  if (error) {
    co_return std::unexpected(LiveMockError::websocket(error.message()));
  }
  co_return std::expected<void, LiveMockError>{};
}

asio::awaitable<std::expected<void, LiveMockError>> close_stream(MockStream& stream, std::uint16_t code,
                                                               std::string_view reason) {
  websocket::close_reason close(code);
  close.reason = std::string(reason);
  auto [error] = co_await stream.ws.async_close(close, kTuple);
  if (error) {
    co_return std::unexpected(LiveMockError::websocket());
  }
  co_return std::expected<void, LiveMockError>{};
}

std::string json_text_message(const nlohmann::json& value) { return zanvel::json::write_compact(value); }

bool json_strictly_equal(const nlohmann::json& a, const nlohmann::json& b) {
  const NumberKind a_number = number_kind(a);
  if (a_number != NumberKind::None || number_kind(b) != NumberKind::None) {
    return a_number == number_kind(b) && a == b;
  }
  if (a.type() != b.type()) {
    return false;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_strictly_equal(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_strictly_equal(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace zanvel::voice::mock
