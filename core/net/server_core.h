// What a running loopback server shares with its connections: the handler, the options and the
// list of open connections that stop() closes. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/net/server_options.h"

namespace zanvel::net::detail {

class Connection;

class ServerCore {
 public:
  ServerCore(Handler handler, ServerOptions options)
      : handler_(std::move(handler)), options_(std::move(options)) {}

  const Handler& handler() const { return handler_; }
  const ServerOptions& options() const { return options_; }

  // Lists a new connection and gives its id; none once the server is stopping.
  std::optional<std::uint64_t> enroll(const std::shared_ptr<Connection>& connection);
  void withdraw(std::uint64_t id);
  // Refuses new connections from now on and closes every listed one.
  void close_all();

 private:
  const Handler handler_;
  const ServerOptions options_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> open_;
};

}  // namespace zanvel::net::detail
