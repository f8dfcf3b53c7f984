// The long-lived core services that the voice agent, the chat and the dashboard share: the secret
// store, the calendar time cell, the connections catalogue and the connection services. Built
// once per owner; every member is safe to use from any task.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/issue/report.h"

namespace zanvel::agent_bridge {
class BridgeHandle;
struct BridgeConfig;
}
namespace zanvel::calendar {
struct CalendarContext;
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

// The conversation name of the voice agent's turns.
inline constexpr std::string_view kVoiceConversation = "voice";

// The user's latest turn: when it came, its words and its conversation (a chat id or "voice").
struct UserTurn {
  std::chrono::system_clock::time_point when{};
  std::string words;
  std::string conversation;
};

// The user's latest spoken or typed turn; at the Unix epoch, without words, until then. Safe
// from any thread.
class CalendarTimeCell {
 public:
  std::chrono::system_clock::time_point get() const;
  // Moves the time only; words and conversation stay.
  void set(std::chrono::system_clock::time_point when);
  UserTurn latest() const;
  void record(UserTurn turn);

 private:
  mutable std::mutex mutex_;
  UserTurn turn_;
};

struct SharedServices {
  std::shared_ptr<secrets::SecretStore> secrets;
  std::shared_ptr<CalendarTimeCell> calendar_time;
  // connections.json of the home folder, with the user's profile folder when it is known.
  std::shared_ptr<mcp_servers::McpServerStore> connections_catalogue;
  // What the connection tools reach: the GitHub and calendar contexts over `secrets` and the turn
  // cell; its bridge and sub-agent members stay empty until those services exist.
  std::shared_ptr<connections::ConnectionServices> connections;
  // The calendar context of `connections`, for the dashboard's accounts.
  std::shared_ptr<calendar::CalendarContext> calendar;
  // The agent bridge's state, torn down with the last copy; empty without a runtime.
  std::shared_ptr<agent_bridge::BridgeHandle> bridge;
  // The user's preferences (the issue repository among them); may be empty.
  std::shared_ptr<settings::SettingsStore> settings;
  // Shows an issue report to the user before it is filed; empty: every report is declined.
  issue::Confirmer issue_confirmer;
};

namespace ports {

// What a bundle is built over; each part left empty is made or left out as said below.
struct SharedServicesParts {
  // The process's secret store; without one, the bundle opens its own lazily in normal mode.
  std::shared_ptr<secrets::SecretStore> secrets = {};
  std::shared_ptr<settings::SettingsStore> settings = {};
  // With a runtime the bundle also holds the agent bridge (built from service_config_new),
  // reached as connections->bridge.
  runtime::Runtime* runtime = nullptr;
  issue::Confirmer issue_confirmer = {};
};

// The bundle of the home folder.
std::shared_ptr<SharedServices> shared_services(const std::filesystem::path& home, SharedServicesParts parts = {});

// The bridge configuration with its defaults: finish delay 1 s, re-check delay 5 s, `settings`,
// an idle probe that is never idle, and no notifier, summariser or answer hand-off.
agent_bridge::BridgeConfig service_config_new(const std::filesystem::path& home,
                                              std::shared_ptr<settings::SettingsStore> settings);

}  // namespace ports
}  // namespace zanvel::agent
