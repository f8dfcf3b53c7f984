#include "core/agent_bridge/server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/log/log.h"
#include "core/net/accept_failure.h"
#include "core/runtime/timer.h"
#include "core/util/restrict_to_owner.h"

namespace zanvel::agent_bridge::server {
namespace {

namespace asio = boost::asio;
using Local = asio::local::stream_protocol;

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr std::size_t kReadBytes = 8192;
constexpr int kBacklog = 128;
constexpr auto kDescriptorPause = std::chrono::milliseconds(100);

// What the accept loop and every connection share with the server record.
struct Shared {
  std::shared_ptr<ConnectionRegistry> registry;
  std::shared_ptr<ConnectionSockets> sockets;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  runtime::Sender<BridgeInbound> inbound;
  asio::any_io_executor executor;
  std::uint64_t next_id = 1;
};

template <class T>
std::pair<runtime::Sender<T>, runtime::Receiver<T>> unbounded() {
  return runtime::channel<T>(std::numeric_limits<std::size_t>::max());
}

std::string bind_failure(const std::string& path, const std::string& message) {
  return "agent bridge: bind(" + path + ") failed (" + message + ")";
}

bool is_socket_file(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool peer_is_current_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

asio::awaitable<void> write_loop(std::shared_ptr<Local::socket> socket, runtime::Receiver<std::string> outgoing) {
  while (auto text = co_await outgoing.recv()) {
    boost::system::error_code error;
    co_await asio::async_write(*socket, asio::buffer(*text), asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      co_return;
    }
  }
}

asio::awaitable<void> read_loop(std::shared_ptr<Local::socket> socket, std::shared_ptr<Shared> shared,
                                std::uint64_t conn_id) {
  std::string pending;
  char buffer[kReadBytes];
  for (;;) {
    boost::system::error_code error;
    const std::size_t got =
        co_await socket->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
    if (error || got == 0) {
      break;
    }
    pending.append(buffer, got);
    auto deliver = [&](Json value) { (void)shared->inbound.try_send(BridgeInbound{conn_id, std::move(value)}); };
    split_lines(pending, deliver);
  }
  {
    std::lock_guard lock(shared->registry->mutex);
    shared->registry->outgoing.erase(conn_id);
  }
  {
    std::lock_guard lock(shared->sockets->mutex);
    shared->sockets->descriptors.erase(conn_id);
  }
  (void)shared->inbound.try_send(BridgeInbound{conn_id, std::nullopt});
  boost::system::error_code ignored;
  socket->close(ignored);
}

void open_connection(const std::shared_ptr<Shared>& shared, Local::socket accepted) {
  const std::uint64_t conn_id = shared->next_id++;
  auto socket = std::make_shared<Local::socket>(std::move(accepted));
  auto [sender, receiver] = unbounded<std::string>();
  {
    std::lock_guard lock(shared->registry->mutex);
    shared->registry->outgoing.insert_or_assign(conn_id, std::move(sender));
  }
  {
    std::lock_guard lock(shared->sockets->mutex);
    shared->sockets->descriptors.insert_or_assign(conn_id, socket->native_handle());
  }
  const auto strand = socket->get_executor();
  asio::co_spawn(strand, write_loop(socket, std::move(receiver)), asio::detached);
  asio::co_spawn(strand, read_loop(socket, shared, conn_id), asio::detached);
}

using net::AcceptFailure;

asio::awaitable<void> accept_loop(std::shared_ptr<Shared> shared, std::shared_ptr<Local::acceptor> acceptor) {
  while (!shared->stop_flag->load()) {
    boost::system::error_code error;
    Local::socket accepted = co_await acceptor->async_accept(asio::make_strand(shared->executor),
                                                             asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      const AcceptFailure failure = net::classify_accept_failure(error, "agent bridge: ");
      if (failure == AcceptFailure::End) {
        break;
      }
      if (failure == AcceptFailure::RetryLater) {
        co_await runtime::sleep_for(kDescriptorPause);
      }
      continue;
    }
    boost::system::error_code ignored;
    if (shared->stop_flag->load()) {
      accepted.shutdown(Local::socket::shutdown_both, ignored);
      accepted.close(ignored);
      break;
    }
    if (!peer_is_current_user(accepted.native_handle())) {
      accepted.close(ignored);
      continue;
    }
    open_connection(shared, std::move(accepted));
  }
  boost::system::error_code ignored;
  acceptor->close(ignored);
}

// A listening socket of the current user only at `path`, or the failure text.
std::expected<int, std::string> listen_on(const std::string& path) {
  sockaddr_un address{};
  if (path.find('\0') != std::string::npos || path.size() > sizeof(address.sun_path) - 1) {
    return std::unexpected(bind_failure(path, std::strerror(ENAMETOOLONG)));
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::unexpected(bind_failure(path, std::strerror(errno)));
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(bind_failure(path, std::strerror(error)));
  }
  // Owner-only before anyone can connect.
  if (auto restricted = util::restrict_to_owner(std::filesystem::path(path)); !restricted) {
    ::close(fd);
    return std::unexpected("agent bridge: acl failed (" + restricted.error().message + ")");
  }
  if (::listen(fd, kBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(bind_failure(path, std::strerror(error)));
  }
  return fd;
}

// Takes the running server out of the state when it listens on `path`.
std::unique_ptr<BridgeServer> take_server_on(Bridge& bridge, const std::string& path) {
  std::lock_guard lock(bridge.mutex);
  if (bridge.state.server && bridge.state.server->path == path) {
    return std::move(bridge.state.server);
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> start(const std::shared_ptr<Bridge>& bridge, const std::string& path) {
  if (path.starts_with(kPipePrefix)) {
    return std::unexpected("agent bridge: pipe(" + path + ") failed (named pipes are not available on this system)");
  }
  // The old server on the same path goes first, so that its stop cannot remove the new socket.
  if (auto replaced = take_server_on(*bridge, path)) {
    stop_server(*replaced);
  }
  std::error_code ignored;
  const std::filesystem::path file(path);
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ignored);
  }
  if (is_socket_file(path)) {
    ::unlink(path.c_str());
  }
  auto fd = listen_on(path);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  runtime::Runtime& runtime = *bridge->config().runtime;
  auto acceptor = std::make_shared<Local::acceptor>(runtime.executor());
  boost::system::error_code assign_error;
  acceptor->assign(Local(), *fd, assign_error);
  if (assign_error) {
    ::close(*fd);
    return std::unexpected(bind_failure(path, assign_error.message()));
  }
  auto [inbound_sender, inbound_receiver] = unbounded<BridgeInbound>();
  auto record = std::make_unique<BridgeServer>();
  record->path = path;
  auto shared = std::make_shared<Shared>(
      Shared{record->registry, record->sockets, record->stop_flag, std::move(inbound_sender), runtime.executor()});
  record->accept_task = runtime::spawn(runtime.executor(), accept_loop(std::move(shared), std::move(acceptor)));
  runtime::TaskHandle<void> protocol_task =
      runtime::spawn(runtime.executor(), protocol::run(bridge, std::move(inbound_receiver)));
  {
    std::lock_guard lock(bridge->mutex);
    if (bridge->state.server) {
      stop_server(*bridge->state.server);
    }
    if (bridge->state.protocol_task) {
      bridge->state.protocol_task->abort();
    }
    bridge->state.server = std::move(record);
    bridge->state.protocol_task = std::move(protocol_task);
  }
  log::write_line("agent bridge: listening on " + path);
  return {};
}

}  // namespace zanvel::agent_bridge::server
