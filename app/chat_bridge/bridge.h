// The chat bridge between the core's chat session and the island's drop chat: it mirrors every
// published session state into the island's chat fields and runs the composer's sends and
// new-chat requests. Tasks run on the shared runtime; the listeners of the island events run on
// the main thread and only spawn.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/chat_commands/island_chat.h"
#include "core/chat/session.h"
#include "core/runtime/runtime.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::chat_bridge {

// Where the bridge's updates go: the island view (null while none is registered) and the
// "chat-store-updated" event to every page.
struct BridgeOutlets {
  std::function<std::shared_ptr<chat_commands::IslandChatView>()> island;
  std::function<void(nlohmann::ordered_json payload)> store_updated;
};

// The outlets of a running shell.
BridgeOutlets shell_outlets(shell::Shell& app);

// The island's lines of a session state: one per message with text, then the error line
// ("err-" and the chat id) once the failed turn is over.
std::vector<chat::ChatLine> island_lines(const chat::ChatSessionState& state);

// Mirrors each published state until the session's channel closes.
boost::asio::awaitable<void> mirror_task(runtime::WatchReceiver<chat::ChatSessionState> states, BridgeOutlets outlets);

// The project of a composer's path: none for a blank path; else the path's last component (the
// whole path when it has none) and the path unchanged.
std::optional<chat::ChatProject> project_of(const std::optional<std::string>& project_path);

// The composer's send: sets the project, then runs the session's send (rollover on) as a task.
void send(std::shared_ptr<chat::ChatSession> session, runtime::Runtime& runtime, std::string text,
          std::optional<std::string> project_path);

// The composer's new chat: closes the open chat, hands its transcript to memory as a task,
// clears the island's chat and sends "chat-store-updated" with {}.
void new_chat(std::shared_ptr<chat::ChatSession> session, runtime::Runtime& runtime, const BridgeOutlets& outlets);

// The island's line when a message meant for a sub-agent (Casual or Complex) goes to Zanvel.
inline constexpr std::string_view kNoHandOffLine =
    "Sub-agents aren't set up in this build yet, so Zanvel answered this itself.";

// Listens to the island's "drop-chat-send" and "drop-chat-new" for the registered chat state,
// from the island and head windows only. A send meant for a sub-agent is answered by the chat
// session like any other, with kNoHandOffLine as the island's nudge.
void listen_island_events(shell::Shell& app, runtime::Runtime& runtime);

}  // namespace zanvel::chat_bridge
