#include "core/net/server_core.h"

#include <vector>

#include "core/net/connection.h"

namespace zanvel::net::detail {

std::optional<std::uint64_t> ServerCore::enroll(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  if (stopping_) return std::nullopt;
  const std::uint64_t id = next_id_++;
  open_.emplace(id, connection);
  return id;
}

void ServerCore::withdraw(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  open_.erase(id);
}

void ServerCore::close_all() {
  std::vector<std::shared_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& [id, weak] : open_) {
      if (auto connection = weak.lock()) closing.push_back(std::move(connection));
    }
  }
  for (const auto& connection : closing) connection->close();
}

}  // namespace zanvel::net::detail
