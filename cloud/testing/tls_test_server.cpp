#include "cloud/testing/tls_test_server.h"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/util/utf8.h"

namespace zanvel::cloud::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr std::size_t kTlsRequestReadLimit = 4096;
constexpr std::size_t kKeySetReadLimit = 2048;
constexpr auto kReadTimeout = std::chrono::seconds(5);
constexpr auto kCloseTimeout = std::chrono::seconds(1);

// Reads until the first line end, `limit` bytes or the end of the stream.
template <class Stream>
asio::awaitable<std::string> read_first_line(Stream& stream, std::size_t limit) {
  std::string bytes;
  char buffer[512];
  while (bytes.size() < limit && bytes.find('\n') == std::string::npos) {
    boost::system::error_code error;
    const std::size_t room = std::min(sizeof(buffer), limit - bytes.size());
    const std::size_t got =
        co_await stream.async_read_some(asio::buffer(buffer, room), asio::redirect_error(asio::use_awaitable, error));
    bytes.append(buffer, got);
    if (error) break;
  }
  co_return bytes;
}

template <class Stream>
asio::awaitable<std::string> read_with_timeout(Stream& stream, std::size_t limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, kReadTimeout);
  auto read = co_await (read_first_line(stream, limit) || timer.async_wait(asio::use_awaitable));
  if (read.index() != 0) co_return std::string();
  co_return std::get<0>(std::move(read));
}

// The second white-space separated token of the first line, or "/".
std::string request_target(std::string_view bytes) {
  const std::string text = util::utf8_lossy(bytes.substr(0, bytes.find('\n')));
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens.size() >= 2 ? tokens[1] : "/";
}

struct Connection {
  tcp::socket socket;
  std::string tls_binding;
  std::shared_ptr<asio::ssl::context> config;
  bool refuse_attestation = false;
  std::shared_ptr<const TestServerState> state;
};

asio::awaitable<void> handle_tls_connection(Connection connection) {
  asio::ssl::stream<tcp::socket> stream(std::move(connection.socket), *connection.config);
  boost::system::error_code error;
  asio::steady_timer timer(co_await asio::this_coro::executor, kReadTimeout);
  auto handshake = co_await (stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error)) ||
                             timer.async_wait(asio::use_awaitable));
  if (handshake.index() != 0 || error) co_return;
  const std::string request = co_await read_with_timeout(stream, kTlsRequestReadLimit);
  const RouteReply reply = route_request(*connection.state, request_target(request), connection.refuse_attestation,
                                         connection.tls_binding);
  const std::string frame = reply_frame(reply);
  co_await asio::async_write(stream, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return;
  asio::steady_timer closing(co_await asio::this_coro::executor, kCloseTimeout);
  co_await (stream.async_shutdown(asio::redirect_error(asio::use_awaitable, error)) || closing.async_wait(asio::use_awaitable));
  stream.next_layer().shutdown(tcp::socket::shutdown_send, error);
}

asio::awaitable<void> serve_tls(tcp::acceptor acceptor, std::shared_ptr<const TestServerState> state) {
  while (true) {
    boost::system::error_code error;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    socket.set_option(tcp::no_delay(true), error);
    Connection connection{std::move(socket), {}, nullptr, false, state};
    {
      std::lock_guard lock(state->tls_slot->mutex);
      connection.tls_binding = state->tls_slot->tls_binding;
      connection.config = state->tls_slot->server_config;
      connection.refuse_attestation = state->tls_slot->refuse_attestation;
    }
    asio::co_spawn(acceptor.get_executor(), handle_tls_connection(std::move(connection)), asio::detached);
  }
}

asio::awaitable<void> answer_key_set_connection(tcp::socket socket, std::shared_ptr<const std::string> reply) {
  co_await read_with_timeout(socket, kKeySetReadLimit);
  boost::system::error_code error;
  co_await asio::async_write(socket, asio::buffer(*reply), asio::redirect_error(asio::use_awaitable, error));
  socket.shutdown(tcp::socket::shutdown_both, error);
}

asio::awaitable<void> serve_key_set(tcp::acceptor acceptor, std::shared_ptr<const std::string> reply) {
  while (true) {
    boost::system::error_code error;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    socket.set_option(tcp::no_delay(true), error);
    asio::co_spawn(acceptor.get_executor(), answer_key_set_connection(std::move(socket), reply), asio::detached);
  }
}

}  // namespace

std::expected<tcp::acceptor, std::string> bind_loopback(asio::io_context& io) {
  boost::system::error_code error;
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error.message());
  return acceptor;
}

std::expected<std::shared_ptr<asio::ssl::context>, std::string> tls_server_config(const std::string& certificate,
                                                                                  const std::string& private_key) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  const auto* cert_bytes = reinterpret_cast<const unsigned char*>(certificate.data());
  if (SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(certificate.size()), cert_bytes) != 1) {
    return std::unexpected(std::string("the test certificate does not load"));
  }
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(private_key.data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_AutoPrivateKey(nullptr, &key_bytes, static_cast<long>(private_key.size())), EVP_PKEY_free);
  if (!key || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    return std::unexpected(std::string("the test key does not load or match"));
  }
  return context;
}

std::expected<TlsServerHandle, std::string> start_tls_server(asio::io_context& io, TlsServerInputs inputs) {
  auto acceptor = bind_loopback(io);
  if (!acceptor) return std::unexpected(acceptor.error());
  auto config = tls_server_config(inputs.server.certificate, inputs.server.private_key);
  if (!config) return std::unexpected(config.error());
  auto slot = std::make_shared<TlsSlot>();
  slot->tls_binding = inputs.server.pin;
  slot->server_config = std::move(*config);
  const std::uint16_t port = acceptor->local_endpoint().port();
  auto state = std::make_shared<TestServerState>(TestServerState{"https://127.0.0.1:" + std::to_string(port),
                                                                 std::move(inputs.image_digest),
                                                                 std::move(inputs.keys.public_key_pem),
                                                                 std::move(inputs.keys.public_key_der),
                                                                 std::move(inputs.keys.signing_key), slot});
  asio::co_spawn(io, serve_tls(std::move(*acceptor), std::move(state)), asio::detached);
  return TlsServerHandle{port, std::move(slot)};
}

std::expected<std::string, std::string> start_key_set_server(asio::io_context& io, std::string key_set) {
  auto acceptor = bind_loopback(io);
  if (!acceptor) return std::unexpected(acceptor.error());
  const std::uint16_t port = acceptor->local_endpoint().port();
  auto reply = std::make_shared<const std::string>(reply_frame({"200 OK", std::move(key_set)}));
  asio::co_spawn(io, serve_key_set(std::move(*acceptor), std::move(reply)), asio::detached);
  return "http://127.0.0.1:" + std::to_string(port) + "/jwks";
}

}  // namespace zanvel::cloud::testing
