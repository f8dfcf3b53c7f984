#include "core/updater/selftest_mock.h"

#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "core/util/utf8.h"

namespace zanvel::updater::selftest_mock {

namespace asio = boost::asio;
using asio::ip::tcp;

struct MockServer::Listener {
  explicit Listener(asio::any_io_executor executor) : acceptor(executor) {}
  tcp::acceptor acceptor;
  std::mutex mutex;
  std::vector<std::string> paths;  // guarded by mutex
};

namespace {

asio::awaitable<void> handle_connection(tcp::socket socket, std::shared_ptr<MockServer::Listener> listener,
                                       std::shared_ptr<const RouteTable> routes) {
  std::string buffer(4096, '\0');
  boost::system::error_code error;
  const std::size_t read = co_await socket.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
  if (error && read == 0 && error != asio::error::eof) co_return;
  buffer.resize(read);
  const std::string path = request_path(buffer);
  {
    std::lock_guard lock(listener->mutex);
    listener->paths.push_back(path);
  }
  const auto found = routes->find(path);
  const MockRoute route = found != routes->end() ? found->second : MockRoute{"not found", 404, false};
  const std::string bytes = response_bytes(route);
  co_await asio::async_write(socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return;
  socket.shutdown(tcp::socket::shutdown_send, error);
}

asio::awaitable<void> serve(std::shared_ptr<MockServer::Listener> listener, std::shared_ptr<const RouteTable> routes) {
  for (;;) {
    boost::system::error_code error;
    tcp::socket socket = co_await listener->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    auto executor = socket.get_executor();
    asio::co_spawn(executor, handle_connection(std::move(socket), listener, routes), asio::detached);
  }
}

UpdateError bind_error(const boost::system::error_code& error) {
  return UpdateError::io("127.0.0.1:0", std::error_code(error.value(), std::generic_category()));
}

struct Bound {
  std::shared_ptr<MockServer::Listener> listener;
  boost::urls::url base;
};

// A listener on 127.0.0.1 at a port the system picks, and "http://127.0.0.1:<port>/".
std::expected<Bound, UpdateError> bind_loopback(asio::any_io_executor executor) {
  auto listener = std::make_shared<MockServer::Listener>(executor);
  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  listener->acceptor.open(endpoint.protocol(), error);
  if (!error) listener->acceptor.bind(endpoint, error);
  if (!error) listener->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(bind_error(error));
  const auto local = listener->acceptor.local_endpoint(error);
  if (error) return std::unexpected(bind_error(error));
  return Bound{std::move(listener), boost::urls::url(fmt::format("http://127.0.0.1:{}/", local.port()))};
}

}  // namespace

MockServer::~MockServer() {
  if (!listener_) return;
  auto listener = listener_;
  asio::post(listener->acceptor.get_executor(), [listener] {
    boost::system::error_code ignored;
    listener->acceptor.close(ignored);
  });
}

std::vector<std::string> MockServer::requested_paths() const {
  std::lock_guard lock(listener_->mutex);
  return listener_->paths;
}

std::string request_path(std::string_view request) {
  const std::string text = util::utf8_lossy(request);
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t at = 0;
  for (int word = 0; word < 2; ++word) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (start == at) return "/";
    if (word == 1) return std::string(line.substr(start, at - start));
  }
  return "/";
}

std::string response_bytes(const MockRoute& route) {
  const std::string_view reason = route.status == 200 ? "OK" : "Not Found";
  if (!route.chunked) {
    return fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", route.status, reason,
                       route.body.size()) +
           route.body;
  }
  std::string bytes = fmt::format("HTTP/1.1 {} {}\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                                  route.status, reason);
  for (std::size_t at = 0; at < route.body.size(); at += 1024) {
    const std::string_view piece = std::string_view(route.body).substr(at, 1024);
    bytes += fmt::format("{:x}\r\n", piece.size());
    bytes += piece;
    bytes += "\r\n";
  }
  bytes += "0\r\n\r\n";
  return bytes;
}

RouteTable release_routes(TargetOs os, const SignedReleaseFixture& fixture) {
  const std::string folder = fmt::format("/releases/{}/", os_word(os));
  RouteTable routes;
  routes.insert_or_assign(folder + "latest.json", MockRoute{fixture.manifest_json, 200, false});
  routes.insert_or_assign(folder + "latest.json.sig", MockRoute{fixture.manifest_signature, 200, false});
  routes.insert_or_assign(fixture.artifact_path, MockRoute{fixture.artifact_bytes, 200, false});
  routes.insert_or_assign(fixture.signature_path, MockRoute{fixture.artifact_signature, 200, false});
  return routes;
}

std::expected<MockServer, UpdateError> start_route_server(asio::any_io_executor executor, RouteTable routes) {
  auto bound = bind_loopback(executor);
  if (!bound) return std::unexpected(bound.error());
  auto [listener, base] = std::move(*bound);
  auto shared = std::make_shared<const RouteTable>(std::move(routes));
  asio::co_spawn(executor, serve(listener, shared), asio::detached);
  return MockServer(std::move(listener), std::move(base));
}

std::expected<MockServer, UpdateError> start_release_server(asio::any_io_executor executor, const ReleaseInput& release,
                                                            const TamperStep& tamper) {
  // The manifest names the artifact by its absolute URL, so the port comes first.
  auto bound = bind_loopback(executor);
  if (!bound) return std::unexpected(bound.error());
  auto [listener, base] = std::move(*bound);
  auto fixture = signed_release_fixture(base.buffer(), release.os, release.arch, release.version, release.build,
                                        release.artifact, *release.manifest_key, *release.artifact_key, release.terms);
  if (!fixture) return std::unexpected(fixture.error());
  RouteTable routes = release_routes(release.os, *fixture);
  if (tamper) tamper(routes, *fixture);
  auto shared = std::make_shared<const RouteTable>(std::move(routes));
  asio::co_spawn(executor, serve(listener, shared), asio::detached);
  return MockServer(std::move(listener), std::move(base));
}

}  // namespace zanvel::updater::selftest_mock
