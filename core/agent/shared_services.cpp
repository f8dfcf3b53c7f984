#include "core/agent/shared_services.h"

#include <utility>

#include "core/agent/actor_ops.h"
#include "core/agent_bridge/bridge.h"
#include "core/agent_bridge/tools.h"
#include "core/calendar/context.h"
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

agent_bridge::BridgeConfig service_config_new(const std::filesystem::path& home,
                                              std::shared_ptr<settings::SettingsStore> settings) {
  agent_bridge::BridgeConfig config;
  config.home = home;
  config.finish_delay = std::chrono::seconds(1);
  config.recheck_delay = std::chrono::seconds(5);
  config.settings = std::move(settings);
  config.idle_probe = std::make_shared<agent_bridge::ActiveIdleProvider>();
  return config;
}

namespace {

// The language the user speaks to the agent in, read when a yes is.
std::function<std::string()> user_language(std::shared_ptr<settings::SettingsStore> settings) {
  return [settings = std::move(settings)] { return settings ? lifecycle::voice_language(*settings) : "en"; };
}

}  // namespace

std::shared_ptr<SharedServices> shared_services(const std::filesystem::path& home, SharedServicesParts parts) {
  auto services = std::make_shared<SharedServices>();
  services->secrets =
      parts.secrets ? std::move(parts.secrets) : secrets::SecretStore::open(home, secrets::StoreMode::Shared);
  services->calendar_time = std::make_shared<CalendarTimeCell>();
  services->connections_catalogue = std::make_shared<mcp_servers::McpServerStore>(home, home::user_home_dir());
  services->connections = std::make_shared<connections::ConnectionServices>();
  auto github = github::make_context(services->secrets, services->calendar_time, connections::desktop_link_opener());
  github->language = user_language(parts.settings);
  services->connections->github = std::move(github);
  services->settings = parts.settings;
  services->issue_confirmer = std::move(parts.issue_confirmer);
  services->calendar =
      calendar::make_context(services->secrets, services->calendar_time, connections::desktop_link_opener());
  services->calendar->language = user_language(parts.settings);
  services->connections->calendar = services->calendar;
  if (parts.runtime != nullptr) {
    agent_bridge::BridgeConfig config = service_config_new(home, std::move(parts.settings));
    config.runtime = parts.runtime;
    auto bridge = std::make_shared<agent_bridge::Bridge>(std::move(config));
    services->bridge = std::make_shared<agent_bridge::BridgeHandle>(bridge);
    services->connections->bridge = std::make_shared<agent_bridge::tools::BridgeTools>(std::move(bridge));
  }
  return services;
}

}  // namespace ports
}  // namespace zanvel::agent
