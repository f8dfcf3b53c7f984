#include "core/net/http_server.h"

#include <mutex>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "core/net/connection.h"
#include "core/net/server_core.h"

namespace zanvel::net {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace detail {

// The listening socket and its accept loop. The loop runs on a strand; the mutex lets stop()
// close the socket from any thread at once, so the port is free when stop() returns.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::any_io_executor executor, std::shared_ptr<ServerCore> core)
      : executor_(std::move(executor)),
        strand_(asio::make_strand(executor_)),
        acceptor_(strand_),
        retry_timer_(strand_),
        core_(std::move(core)) {}

  std::expected<tcp::endpoint, NetError> open(const tcp::endpoint& endpoint);
  void start() { asio::post(strand_, [self = shared_from_this()] { self->accept_next(); }); }
  void stop();

 private:
  void accept_next();
  void accepted(const boost::system::error_code& error, tcp::socket socket);
  void serve(tcp::socket socket);

  asio::any_io_executor executor_;
  asio::strand<asio::any_io_executor> strand_;
  std::mutex mutex_;
  bool stopped_ = false;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  std::shared_ptr<ServerCore> core_;
};

}  // namespace detail

namespace {

using namespace std::chrono_literals;

// A failed accept (out of descriptors, say) is retried after this pause instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetryPause = 50ms;

std::expected<asio::ip::address, NetError> loopback_address(const std::string& host) {
  if (host == "localhost") return asio::ip::make_address_v4("127.0.0.1");
  boost::system::error_code error;
  const auto address = asio::ip::make_address(host, error);
  if (error || !address.is_loopback()) {
    return std::unexpected(NetError{NetErrorKind::Address, fmt::format("\"{}\" is not a loopback address", host)});
  }
  return address;
}

std::unexpected<NetError> bind_error(std::string_view step, const tcp::endpoint& endpoint,
                                     const boost::system::error_code& error) {
  return std::unexpected(NetError{NetErrorKind::Bind, fmt::format("could not {} {}:{}: {}", step,
                                                                  endpoint.address().to_string(), endpoint.port(),
                                                                  error.message())});
}

}  // namespace

namespace detail {

std::expected<tcp::endpoint, NetError> Listener::open(const tcp::endpoint& endpoint) {
  boost::system::error_code error;
  if (acceptor_.open(endpoint.protocol(), error); error) return bind_error("open a socket for", endpoint, error);
  if (acceptor_.set_option(tcp::acceptor::reuse_address(true), error); error) {
    return bind_error("set up a socket for", endpoint, error);
  }
  if (acceptor_.bind(endpoint, error); error) return bind_error("bind", endpoint, error);
  if (acceptor_.listen(asio::socket_base::max_listen_connections, error); error) {
    return bind_error("listen on", endpoint, error);
  }
  const tcp::endpoint bound = acceptor_.local_endpoint(error);
  if (error) return bind_error("read the port of", endpoint, error);
  return bound;
}

void Listener::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
  }
  core_->close_all();
}

void Listener::accept_next() {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  auto on_accept = [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
    self->accepted(error, std::move(socket));
  };
  acceptor_.async_accept(asio::any_io_executor(asio::make_strand(executor_)),
                         asio::bind_executor(strand_, std::move(on_accept)));
}

void Listener::accepted(const boost::system::error_code& error, tcp::socket socket) {
  if (error == asio::error::operation_aborted) return;
  if (error) {
    retry_timer_.expires_after(kAcceptRetryPause);
    retry_timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->accept_next(); });
    return;
  }
  serve(std::move(socket));
  accept_next();
}

void Listener::serve(tcp::socket socket) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);  // each streamed piece leaves at once
  auto connection = std::make_shared<Connection>(std::move(socket), core_);
  const auto id = core_->enroll(connection);
  if (!id) {
    connection->close();
    return;
  }
  // The spawned function keeps the connection alive while it serves.
  asio::co_spawn(
      connection->executor(),
      [connection, id = *id]() -> asio::awaitable<void> { co_await connection->serve(id); }, asio::detached);
}

}  // namespace detail

std::expected<std::unique_ptr<HttpServer>, NetError> HttpServer::start(asio::any_io_executor executor, Handler handler,
                                                                       ServerOptions options) {
  auto address = loopback_address(options.host);
  if (!address) return std::unexpected(address.error());
  const tcp::endpoint endpoint(*address, options.port);
  auto core = std::make_shared<detail::ServerCore>(std::move(handler), std::move(options));
  auto listener = std::make_shared<detail::Listener>(std::move(executor), std::move(core));
  const auto bound = listener->open(endpoint);
  if (!bound) return std::unexpected(bound.error());
  listener->start();
  return std::unique_ptr<HttpServer>(new HttpServer(listener, bound->port(), address->to_string()));
}

HttpServer::HttpServer(std::shared_ptr<detail::Listener> listener, std::uint16_t port, std::string host)
    : listener_(std::move(listener)), port_(port), host_(std::move(host)) {}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::base_url() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return v6 ? fmt::format("http://[{}]:{}", host_, port_) : fmt::format("http://{}:{}", host_, port_);
}

void HttpServer::stop() { listener_->stop(); }

}  // namespace zanvel::net
