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

namespace zanvel::connections {
struct ConnectionServices;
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
  // What the connection tools reach: the GitHub context over `secrets` and the turn cell; its
  // calendar, bridge and sub-agent members stay empty until those services exist.
  std::shared_ptr<connections::ConnectionServices> connections;
};

namespace ports {

// The bundle of the home folder over the process's secret store, or (when none is given) one
// that opens lazily in normal mode.
std::shared_ptr<SharedServices> shared_services(const std::filesystem::path& home,
                                                std::shared_ptr<secrets::SecretStore> secrets = nullptr);

}  // namespace ports
}  // namespace zanvel::agent
