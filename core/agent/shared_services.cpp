#include "core/agent/shared_services.h"

#include <utility>

#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/home/home.h"
#include "core/secrets/secret_store.h"
#include "core/skills/mcp_server_store.h"

namespace zanvel::agent {

std::chrono::system_clock::time_point CalendarTimeCell::get() const {
  const std::lock_guard lock(mutex_);
  return turn_.when;
}

void CalendarTimeCell::set(std::chrono::system_clock::time_point when) {
  const std::lock_guard lock(mutex_);
  turn_.when = when;
}

UserTurn CalendarTimeCell::latest() const {
  const std::lock_guard lock(mutex_);
  return turn_;
}

void CalendarTimeCell::record(UserTurn turn) {
  const std::lock_guard lock(mutex_);
  turn_ = std::move(turn);
}

namespace ports {

std::shared_ptr<SharedServices> shared_services(const std::filesystem::path& home,
                                                std::shared_ptr<secrets::SecretStore> secrets) {
  auto services = std::make_shared<SharedServices>();
  services->secrets = secrets ? std::move(secrets) : secrets::SecretStore::open(home, secrets::StoreMode::Shared);
  services->calendar_time = std::make_shared<CalendarTimeCell>();
  services->connections_catalogue = std::make_shared<mcp_servers::McpServerStore>(home, home::user_home_dir());
  services->connections = std::make_shared<connections::ConnectionServices>();
  services->connections->github =
      github::make_context(services->secrets, services->calendar_time, connections::desktop_link_opener());
  return services;
}

}  // namespace ports
}  // namespace zanvel::agent
