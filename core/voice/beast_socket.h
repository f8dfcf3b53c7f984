// The LiveSocket over Boost.Beast's WebSocket stream, for a plain TCP or a TLS next layer. Used
// by the connect only; the thread rules are LiveSocket's.
#pragma once

#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/voice/live_socket.h"

namespace zanvel::voice::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

template <class Next>
class BeastSocket final : public LiveSocket {
 public:
  template <class... Args>
  explicit BeastSocket(Args&&... args) : ws_(std::forward<Args>(args)...), buffer_(kLiveMessageLimit) {
    ws_.read_message_max(kLiveMessageLimit);
    ws_.write_buffer_bytes(kLiveBufferBytes);
    ws_.auto_fragment(false);
  }

  websocket::stream<Next>& stream() { return ws_; }

  asio::awaitable<Incoming> read() override {
    buffer_.clear();
    auto [error, size] = co_await ws_.async_read(buffer_, asio::as_tuple(asio::use_awaitable));
    (void)size;
    if (!error) {
      co_return Incoming{Incoming::Kind::Message, beast::buffers_to_string(buffer_.data()), std::nullopt, {}};
    }
    if (error == websocket::error::closed) {
      const auto& reason = ws_.reason();
      Incoming close{Incoming::Kind::Close, {}, std::nullopt, std::string(reason.reason.c_str())};
      if (reason.code != websocket::close_code::none) {
        close.close_code = static_cast<std::uint16_t>(reason.code);
      }
      co_return close;
    }
    co_return Incoming{};
  }

  asio::awaitable<bool> write_text(std::string text) override {
    ws_.text(true);
    auto [error, size] = co_await ws_.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    (void)size;
    co_return !error;
  }

  asio::awaitable<void> close_normal() override {
    co_await ws_.async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
  }

  void abort() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
  }

 private:
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
};

using PlainSocket = BeastSocket<asio::ip::tcp::socket>;
using TlsSocket = BeastSocket<asio::ssl::stream<asio::ip::tcp::socket>>;

}  // namespace zanvel::voice::detail
