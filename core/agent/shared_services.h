// The long-lived core services that the voice agent, the chat and the dashboard share: the secret
// store, the calendar time cell, the connections catalogue and the connection services. Built
// once per owner; every member is safe to use from any task.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace zanvel::agent_bridge {
class BridgeHandle;
struct BridgeConfig;
}
namespace zanvel::connections {
struct ConnectionServices;
}
namespace zanvel::runtime {
class Runtime;
}
namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::mcp_servers {
class McpServerStore;
}
namespace zanvel::secrets {
class SecretStore;
}

namespace zanvel::agent {

// When the user last spoke or typed a turn; the Unix epoch until then. Safe from any thread.
class CalendarTimeCell {
 public:
  std::chrono::system_clock::time_point get() const;
  void set(std::chrono::system_clock::time_point when);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point when_{};
};

struct SharedServices {
  std::shared_ptr<secrets::SecretStore> secrets;
  std::shared_ptr<CalendarTimeCell> calendar_time;
  // connections.json of the home folder, with the user's profile folder when it is known.
  std::shared_ptr<mcp_servers::McpServerStore> connections_catalogue;
  // What the connection tools reach; its calendar, GitHub, bridge and sub-agent members stay
  // empty until those services exist.
  std::shared_ptr<connections::ConnectionServices> connections;
  // The agent bridge's state, torn down with the last copy; empty without a runtime.
  std::shared_ptr<agent_bridge::BridgeHandle> bridge;
};

namespace ports {

// The bundle of the home folder; the secret store opens lazily in normal mode. With a runtime it
// also holds the agent bridge (built from service_config_new), reached as connections->bridge.
std::shared_ptr<SharedServices> shared_services(const std::filesystem::path& home,
                                                std::shared_ptr<settings::SettingsStore> settings = nullptr,
                                                runtime::Runtime* runtime = nullptr);

// The bridge configuration with its defaults: finish delay 1 s, re-check delay 5 s, `settings`,
// an idle probe that is never idle, and no notifier, summariser or answer hand-off.
agent_bridge::BridgeConfig service_config_new(const std::filesystem::path& home,
                                              std::shared_ptr<settings::SettingsStore> settings);

}  // namespace ports
}  // namespace zanvel::agent
