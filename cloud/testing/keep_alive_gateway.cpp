#include "cloud/testing/keep_alive_gateway.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <list>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "cloud/testing/tls_test_server.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using TlsStream = asio::ssl::stream<tcp::socket>;

struct KeepAliveGateway::Shared {
  std::shared_ptr<const TestServerState> state;
  std::atomic<std::uint64_t> handshakes{0};
  std::atomic<std::uint64_t> held{0};
  std::list<TlsStream*> open;  // touched on the server thread only
};

namespace {

constexpr std::string_view kHoldTarget = "/v1/hold";
constexpr std::string_view kPartialTarget = "/v1/partial";
constexpr std::string_view kPartialReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4\r\n\r\n{}";
constexpr std::string_view kEmptyReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
constexpr std::string_view kPiecesTarget = "/v1/pieces";

struct Head {
  std::string target;
  std::size_t length = 0;
};

Head read_head(std::string_view head) {
  Head parsed;
  const auto first = head.find(' ');
  const auto second = first == std::string_view::npos ? first : head.find(' ', first + 1);
  if (second != std::string_view::npos) parsed.target = std::string(head.substr(first + 1, second - first - 1));
  constexpr std::string_view kLength = "Content-Length: ";
  if (auto at = head.find(kLength); at != std::string_view::npos) {
    parsed.length = std::strtoull(std::string(head.substr(at + kLength.size(), 20)).c_str(), nullptr, 10);
  }
  return parsed;
}

struct Accepted {
  std::string tls_binding;
  std::shared_ptr<asio::ssl::context> config;
  bool refuse_attestation = false;
};

Accepted read_slot(TlsSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return {slot.tls_binding, slot.server_config, slot.refuse_attestation};
}

// The head, then each line of pieces_body() in a write of its own.
asio::awaitable<void> write_pieces(TlsStream& stream, boost::system::error_code& error) {
  const std::string body = KeepAliveGateway::pieces_body();
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  co_await asio::async_write(stream, asio::buffer(head), asio::redirect_error(asio::use_awaitable, error));
  for (std::size_t start = 0; start < body.size() && !error;) {
    const std::size_t end = body.find('\n', start) + 1;
    co_await asio::async_write(stream, asio::buffer(body.data() + start, end - start), asio::redirect_error(asio::use_awaitable, error));
    start = end;
  }
}

// Answers requests until the peer closes, an attestation was answered or a hold began.
asio::awaitable<void> answer_requests(TlsStream& stream, const Accepted& accepted, KeepAliveGateway::Shared& shared) {
  asio::streambuf buffer;
  boost::system::error_code error;
  while (true) {
    const std::size_t head_size =
        co_await asio::async_read_until(stream, buffer, "\r\n\r\n", asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head_size));
    buffer.consume(head_size);
    const Head request = read_head(head);
    if (buffer.size() < request.length) {
      co_await asio::async_read(stream, buffer, asio::transfer_exactly(request.length - buffer.size()),
                                asio::redirect_error(asio::use_awaitable, error));
      if (error) co_return;
    }
    buffer.consume(request.length);
    if (request.target == kPartialTarget) {
      co_await asio::async_write(stream, asio::buffer(kPartialReply), asio::redirect_error(asio::use_awaitable, error));
    }
    if (request.target == kHoldTarget || request.target == kPartialTarget) {
      ++shared.held;
      co_await asio::async_read(stream, buffer, asio::transfer_at_least(1), asio::redirect_error(asio::use_awaitable, error));
      co_return;
    }
    if (request.target.starts_with("/v1/attest")) {
      const RouteReply reply = route_request(*shared.state, request.target, accepted.refuse_attestation, accepted.tls_binding);
      const std::string frame = reply_frame(reply);
      co_await asio::async_write(stream, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, error));
      co_return;
    }
    {
      std::lock_guard lock(shared.state->tls_slot->mutex);
      ++shared.state->tls_slot->service_requests;
    }
    if (request.target == kPiecesTarget) {
      co_await write_pieces(stream, error);
    } else {
      co_await asio::async_write(stream, asio::buffer(kEmptyReply), asio::redirect_error(asio::use_awaitable, error));
    }
    if (error) co_return;
  }
}

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<KeepAliveGateway::Shared> shared) {
  const Accepted accepted = read_slot(*shared->state->tls_slot);
  TlsStream stream(std::move(socket), *accepted.config);
  shared->open.push_front(&stream);
  const auto registered = shared->open.begin();
  boost::system::error_code error;
  co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
  if (!error) {
    ++shared->handshakes;
    co_await answer_requests(stream, accepted, *shared);
  }
  shared->open.erase(registered);
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<KeepAliveGateway::Shared> shared) {
  while (true) {
    boost::system::error_code error;
    auto socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    socket.set_option(tcp::no_delay(true), error);
    asio::co_spawn(acceptor.get_executor(), serve_connection(std::move(socket), shared), asio::detached);
  }
}

}  // namespace

std::expected<std::unique_ptr<KeepAliveGateway>, std::string> KeepAliveGateway::start(std::string image_digest) {
  auto ca = make_test_ca();
  if (!ca) return std::unexpected(ca.error());
  auto server = issue_server_cert(*ca);
  auto keys = attestation_keys();
  if (!server || !keys) return std::unexpected(!server ? server.error() : keys.error());
  auto config = tls_server_config(server->certificate, server->private_key);
  if (!config) return std::unexpected(config.error());
  std::unique_ptr<KeepAliveGateway> gateway(new KeepAliveGateway());
  auto acceptor = bind_loopback(gateway->io_);
  if (!acceptor) return std::unexpected(acceptor.error());
  boost::system::error_code error;
  const auto port = acceptor->local_endpoint(error).port();
  if (error) return std::unexpected(error.message());
  auto key_set = start_key_set_server(gateway->io_, keys->key_set);
  if (!key_set) return std::unexpected(key_set.error());
  gateway->ca = std::move(*ca);
  gateway->base_url = "https://127.0.0.1:" + std::to_string(port) + "/";
  gateway->key_set_url = std::move(*key_set);
  gateway->tls_slot = std::make_shared<TlsSlot>();
  gateway->tls_slot->tls_binding = server->pin;
  gateway->tls_slot->server_config = std::move(*config);
  gateway->shared_ = std::make_shared<Shared>();
  gateway->shared_->state = std::make_shared<const TestServerState>(
      TestServerState{"https://127.0.0.1:" + std::to_string(port), std::move(image_digest), keys->public_key_pem,
                      keys->public_key_der, keys->signing_key, gateway->tls_slot});
  asio::co_spawn(gateway->io_, accept_loop(std::move(*acceptor), gateway->shared_), asio::detached);
  gateway->thread_ = std::thread([io = &gateway->io_] { io->run(); });
  return gateway;
}

KeepAliveGateway::~KeepAliveGateway() {
  io_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string KeepAliveGateway::pieces_body() {
  std::string body;
  for (int line = 0; line < kPieceLines; ++line) body += "piece " + std::to_string(line) + "\n";
  return body;
}

std::uint64_t KeepAliveGateway::handshakes() const { return shared_->handshakes; }
std::uint64_t KeepAliveGateway::held() const { return shared_->held; }

void KeepAliveGateway::drop_connections() {
  std::promise<void> done;
  asio::post(io_, [this, &done] {
    for (TlsStream* stream : shared_->open) {
      boost::system::error_code ignored;
      stream->lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    }
    done.set_value();
  });
  done.get_future().wait();
}

std::expected<void, std::string> KeepAliveGateway::rotate_certificate() {
  auto server = issue_server_cert(ca);
  if (!server) return std::unexpected(server.error());
  auto config = tls_server_config(server->certificate, server->private_key);
  if (!config) return std::unexpected(config.error());
  std::lock_guard lock(tls_slot->mutex);
  tls_slot->tls_binding = server->pin;
  tls_slot->server_config = std::move(*config);
  return {};
}

}  // namespace zanvel::cloud::testing
