#include "core/voice/transport.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <string>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>

#include "core/json/writer.h"
#include "core/runtime/timer.h"
#include "core/voice/beast_socket.h"
#include "core/voice/io_category.h"
#include "core/voice/live_endpoint.h"

namespace zanvel::voice::transport {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using detail::PlainSocket;
using detail::TlsSocket;
using ConnectResult = std::expected<std::shared_ptr<LiveSocket>, LiveError>;

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

bool is_visible_header_value(std::string_view value) {
  for (const unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) {
      return false;
    }
  }
  return true;
}

bool is_ip_address(const std::string& host) {
  boost::system::error_code error;
  asio::ip::make_address(host, error);
  return !error;
}

// Where the socket goes and what the upgrade carries.
struct Target {
  std::string host;         // without IPv6 brackets
  std::string port;
  std::string host_header;  // host, and ":" + port when the URL names one
  std::string path;
  std::string authorization;
  bool tls = false;
  std::shared_ptr<asio::ssl::context> tls_config;
};

// Which kind of connection the checked origin allows, and the TLS configuration for it.
std::expected<std::shared_ptr<asio::ssl::context>, LiveError> security_for(
    CredentialOrigin origin, bool tls, const std::string& host, LiveAccount& account, const tls::RootStore& roots) {
  if (!tls) {
    // The bearer travels in the clear only to this machine.
    if (origin == CredentialOrigin::Sealed || !is_loopback_host(host)) {
      return std::unexpected(LiveError::request_failed("invalid WebSocket scheme"));
    }
    return nullptr;
  }
  if (origin == CredentialOrigin::Sealed) {
    return account.sealed_tls_config();
  }
  auto config = tls::client_config();
  if (!config) {
    return std::unexpected(tls::invalid_custom_tls_error(config.error()));
  }
  if (auto rooted = tls::client_config_with_roots(**config, roots); !rooted) {
    return std::unexpected(tls::invalid_custom_tls_error(rooted.error()));
  }
  return std::move(*config);
}

std::expected<Target, LiveError> target_for(const LiveEndpoint& endpoint, LiveAccount& account,
                                            const tls::RootStore& roots) {
  boost::urls::url origin = endpoint.url;
  if (!origin.has_scheme() || (origin.scheme() != "ws" && origin.scheme() != "wss")) {
    return std::unexpected(LiveError::request_failed("invalid Live URL"));
  }
  const bool tls = origin.scheme() == "wss";
  origin.set_scheme(tls ? "https" : "http");
  auto checked = account.check_credential_origin(origin);
  if (!checked) {
    return std::unexpected(LiveError::request_failed(checked.error().message));
  }
  Target target;
  target.host = endpoint.url.host_address();
  if (target.host.empty()) {
    return std::unexpected(LiveError::request_failed("invalid WebSocket request"));
  }
  auto security = security_for(*checked, tls, target.host, account, roots);
  if (!security) {
    return std::unexpected(security.error());
  }
  target.tls = tls;
  target.tls_config = std::move(*security);
  target.port = endpoint.url.has_port() ? std::string(endpoint.url.port()) : (tls ? "443" : "80");
  target.host_header = std::string(endpoint.url.encoded_host_and_port());
  target.path = endpoint.url.encoded_path().empty() ? "/" : std::string(endpoint.url.encoded_path());
  if (!is_visible_header_value(endpoint.authorization)) {
    return std::unexpected(LiveError::request_failed("invalid authorization header"));
  }
  target.authorization = endpoint.authorization;
  return target;
}

LiveError io_failure(const boost::system::error_code& error) {
  return LiveError::transport_failed(io_category_text(error));
}

// The abort steps hold weak references: a connect unwound by cancellation leaves nothing behind.
asio::awaitable<std::expected<void, LiveError>> open_tcp(const std::shared_ptr<LiveSocket>& owner, tcp::socket& socket,
                                                         const Target& target, ConnectAbort& abort) {
  auto resolver = std::make_shared<tcp::resolver>(socket.get_executor());
  abort.on_abort([weak = std::weak_ptr<tcp::resolver>(resolver)] {
    if (auto resolver = weak.lock()) {
      resolver->cancel();
    }
  });
  auto [resolve_error, results] =
      co_await resolver->async_resolve(target.host, target.port, asio::as_tuple(asio::use_awaitable));
  abort.on_abort([weak = std::weak_ptr<LiveSocket>(owner)] {
    if (auto socket = weak.lock()) {
      socket->abort();
    }
  });
  if (resolve_error) {
    co_return std::unexpected(io_failure(resolve_error));
  }
  if (results.empty()) {
    co_return std::unexpected(LiveError::transport_failed("invalid input parameter"));
  }
  auto [connect_error, connected] = co_await asio::async_connect(socket, results, asio::as_tuple(asio::use_awaitable));
  (void)connected;
  if (connect_error) {
    co_return std::unexpected(io_failure(connect_error));
  }
  boost::system::error_code option_error;
  socket.set_option(tcp::no_delay(true), option_error);
  if (option_error) {
    co_return std::unexpected(io_failure(option_error));
  }
  co_return std::expected<void, LiveError>{};
}

asio::awaitable<std::expected<void, LiveError>> tls_handshake(asio::ssl::stream<tcp::socket>& stream,
                                                              const Target& target) {
  SSL* ssl = stream.native_handle();
  if (is_ip_address(target.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), target.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, target.host.c_str());
    SSL_set1_host(ssl, target.host.c_str());
  }
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return std::unexpected(io_failure(error));
  }
  co_return std::expected<void, LiveError>{};
}

LiveError upgrade_failure(const boost::system::error_code& error, const websocket::response_type& response) {
  if (error == websocket::error::upgrade_declined) {
    const unsigned status = response.result_int();
    if (status == 429) {
      return LiveError::usage_limit();
    }
    if (status >= 400 && status <= 499) {
      return LiveError::refused(static_cast<std::uint16_t>(status));
    }
    return LiveError::transport_failed("WebSocket upgrade failed");
  }
  if (is_io_failure(error)) {
    return io_failure(error);
  }
  return LiveError::transport_failed("WebSocket upgrade failed");
}

template <class Socket>
asio::awaitable<std::expected<void, LiveError>> upgrade(Socket& socket, const Target& target) {
  auto& ws = socket.stream();
  ws.set_option(websocket::stream_base::decorator([authorization = target.authorization](websocket::request_type& request) {
    request.erase(http::field::user_agent);
    request.set(http::field::authorization, authorization);
  }));
  websocket::response_type response;
  auto [error] = co_await ws.async_handshake(response, target.host_header, target.path,
                                             asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return std::unexpected(upgrade_failure(error, response));
  }
  co_return std::expected<void, LiveError>{};
}

asio::awaitable<ConnectResult> open_plain(asio::any_io_executor executor, const Target& target, ConnectAbort& abort) {
  auto socket = std::make_shared<PlainSocket>(executor);
  if (auto opened = co_await open_tcp(socket, socket->stream().next_layer(), target, abort); !opened) {
    co_return std::unexpected(opened.error());
  }
  if (auto upgraded = co_await upgrade(*socket, target); !upgraded) {
    co_return std::unexpected(upgraded.error());
  }
  co_return socket;
}

asio::awaitable<ConnectResult> open_tls(asio::any_io_executor executor, const Target& target, ConnectAbort& abort) {
  auto socket = std::make_shared<TlsSocket>(executor, *target.tls_config);
  auto& tls_stream = socket->stream().next_layer();
  if (auto opened = co_await open_tcp(socket, tls_stream.next_layer(), target, abort); !opened) {
    co_return std::unexpected(opened.error());
  }
  if (auto handshaken = co_await tls_handshake(tls_stream, target); !handshaken) {
    co_return std::unexpected(handshaken.error());
  }
  if (auto upgraded = co_await upgrade(*socket, target); !upgraded) {
    co_return std::unexpected(upgraded.error());
  }
  co_return socket;
}

}  // namespace

void ConnectAbort::abort() {
  aborted_ = true;
  if (step_) {
    step_();
  }
}

void ConnectAbort::on_abort(std::function<void()> step) {
  step_ = std::move(step);
  if (aborted_ && step_) {
    step_();
  }
}

asio::awaitable<ConnectResult> connect_live(asio::any_io_executor executor, LiveAccount& account,
                                            const tls::RootStore& roots, ConnectAbort& abort) {
  auto endpoint = co_await live_endpoint(account);
  if (!endpoint) {
    co_return std::unexpected(LiveError::request_failed(endpoint.error().message));
  }
  auto target = target_for(*endpoint, account, roots);
  if (!target) {
    co_return std::unexpected(target.error());
  }
  ConnectResult result;
  if (target->tls) {
    result = co_await open_tls(executor, *target, abort);
  } else {
    result = co_await open_plain(executor, *target, abort);
  }
  abort.on_abort({});
  co_return result;
}

asio::awaitable<std::expected<void, LiveError>> send_json(LiveSocket& socket, const nlohmann::json& value) {
  std::string text = json::write_compact(value);
  const bool written = co_await socket.write_text(std::move(text));
  if (!written) {
    co_return std::unexpected(LiveError::closed(1006));
  }
  co_return std::expected<void, LiveError>{};
}

asio::awaitable<void> close_orderly(LiveSocket& socket) {
  co_await runtime::timeout(std::chrono::seconds(1), socket.close_normal());
  socket.abort();
}

}  // namespace zanvel::voice::transport
