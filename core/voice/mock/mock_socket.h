// The pieces of a loopback mock of the live voice service: the server side of the upgrade, and
// reading, comparing and sending messages on the accepted WebSocket. Each piece is one step a
// script awaits; none has a timer (the script's caller bounds it). A stream is used from one
// task at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include "core/voice/mock/mock_error.h"

namespace zanvel::voice::mock {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// An accepted TCP connection whose upgrade request has been read but not answered.
struct PendingUpgrade {
  boost::asio::ip::tcp::socket socket;
  boost::beast::flat_buffer buffer;
  UpgradeRequest request;
};

// An upgraded connection and its read buffer.
struct MockStream {
  explicit MockStream(boost::asio::ip::tcp::socket socket) : ws(std::move(socket)) {}
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws;
  boost::beast::flat_buffer buffer;
};

// One message as the mock reads it.
struct MockMessage {
  enum class Kind { Text, Binary, Close, End };
  Kind kind = Kind::End;
  std::string payload;
  std::optional<std::uint16_t> close_code;  // Close: none when the frame carried no code
  boost::system::error_code error;          // End: why the stream ended

  // End because the peer closed the connection without a Close frame, not a transport failure.
  bool stream_ended() const;
};

// A listener on 127.0.0.1 with a port the system picks; the system's error when it cannot bind.
std::expected<std::shared_ptr<boost::asio::ip::tcp::acceptor>, boost::system::error_code> bind_loopback_listener(
    boost::asio::any_io_executor executor);

// Accepts one connection and reads its upgrade request (Io on a failed accept, WebSocket on a
// request that does not read).
boost::asio::awaitable<std::expected<PendingUpgrade, LiveMockError>> read_upgrade(
    boost::asio::ip::tcp::acceptor& listener);

// The standard 101 answer.
boost::asio::awaitable<std::expected<std::unique_ptr<MockStream>, LiveMockError>> accept_upgrade(
    PendingUpgrade pending);

// Answers with `status` and `body`, no added headers, and ends the connection.
boost::asio::awaitable<void> refuse_upgrade(PendingUpgrade pending, unsigned status, std::string_view body);

// Texts are copied before the first suspension, so callers may pass views of temporaries.

// read_upgrade, then accept_upgrade when `check` passes, else a 403 "unexpected upgrade" and the
// error WebSocket.
boost::asio::awaitable<std::expected<std::unique_ptr<MockStream>, LiveMockError>> serve_handshake(
    boost::asio::ip::tcp::acceptor& listener, const std::function<bool(const UpgradeRequest&)>& check);

boost::asio::awaitable<MockMessage> read_message(MockStream& stream);

// The next message as JSON: a text message that parses; Json for text that does not, Unexpected
// with `label` for anything else.
boost::asio::awaitable<std::expected<nlohmann::json, LiveMockError>> read_json(MockStream& stream,
                                                                             std::string_view label);

// read_json, then a deep comparison with `expected` (integers never equal fractions).
boost::asio::awaitable<std::expected<void, LiveMockError>> expect_json(MockStream& stream,
                                                                     const nlohmann::json& expected,
                                                                     std::string_view label);

// One text message, flushed; WebSocket on failure.
boost::asio::awaitable<std::expected<void, LiveMockError>> send_message(MockStream& stream, std::string_view text);

// A Close frame with `code` and `reason`, answered by the peer or not; WebSocket on failure.
boost::asio::awaitable<std::expected<void, LiveMockError>> close_stream(MockStream& stream, std::uint16_t code,
                                                                      std::string_view reason = {});

// The compact text of `value`, members in ascending byte order.
std::string json_text_message(const nlohmann::json& value);

// Objects as key sets, arrays in order, strings by bytes, numbers by kind and value.
bool json_strictly_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace zanvel::voice::mock
