// The chat window's commands (tools, context, the chat store, the island mirror and the memory
// hand-offs), their rows in the front-end command table, the "chat-store-updated" event and the
// handler of the chat-shot self-test app that serves the chat commands alone. Command bodies are
// safe from any thread; the store and context bodies do blocking work and run off the window
// thread where the command table lets them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch.h"
#include "core/chat/session.h"
#include "core/chat/turn_stream.h"

namespace zanvel::chat_commands {

// The chat state the shell hands every chat command as "chat": the session and the chat
// window's running turns.
struct ChatCommandState {
  std::shared_ptr<chat::ChatSession> session = {};
  std::shared_ptr<chat::RunningTurns> turns = {};
};

using commands::CommandResult;

CommandResult tool_declarations(std::shared_ptr<ChatCommandState> chat);
CommandResult tool_label(std::shared_ptr<ChatCommandState> chat, std::string name, nlohmann::ordered_json args);
// The call belongs to the page's conversation `chat_id`; without one no earlier confirmation
// of the user counts for it.
boost::asio::awaitable<CommandResult> run_tool(std::shared_ptr<ChatCommandState> chat, std::string name,
                                               nlohmann::ordered_json args, std::optional<std::string> chat_id);
// {"persona", "attachments"}. With `user_turn`, the call starts the reply to a user turn in
// `chat_id`, and that turn is noted for the chat's tools.
CommandResult context(std::shared_ptr<ChatCommandState> chat, std::string chat_id, std::string latest_user_text,
                      std::optional<bool> user_turn);
// {"files", "activeChatId", "seq"}: every file, or only those of `names` that are there, with
// `active_chat` also the active chat's file.
CommandResult store_load(std::shared_ptr<ChatCommandState> chat, std::optional<std::vector<std::string>> names,
                         std::optional<bool> active_chat);
// Null when written; "chat storage error: ..." when the write failed or was refused as stale. With
// `entry`, the chat file's index entry is set in the same step.
CommandResult store_write(std::shared_ptr<ChatCommandState> chat, std::string name, std::string content,
                          std::optional<std::int64_t> seq, std::optional<nlohmann::ordered_json> entry);
// Null when deleted; "chat storage error: ..." when it failed or was refused as stale.
CommandResult store_delete(std::shared_ptr<ChatCommandState> chat, std::string name, std::optional<std::int64_t> seq);
// Sets the island's chat fields when the island is there; null either way.
CommandResult sync_island(shell::ManagedStates& states, nlohmann::ordered_json lines, bool replying, bool streaming,
                          std::string action);
// Start the memory hand-off as a task and answer null at once.
CommandResult learn(std::shared_ptr<ChatCommandState> chat, runtime::Runtime& runtime, std::string user,
                    std::string assistant, std::vector<std::string> actions);
CommandResult consolidate(std::shared_ptr<ChatCommandState> chat, runtime::Runtime& runtime, std::string transcript);

// The runtime a command starts its tasks on.
struct RuntimeInput {
  using Value = std::reference_wrapper<runtime::Runtime>;
  static constexpr bool kMainThreadOnly = false;
  std::expected<Value, std::string> obtain(const commands::Call& call) const;
};

// The shell's managed states.
struct StatesInput {
  using Value = std::reference_wrapper<shell::ManagedStates>;
  static constexpr bool kMainThreadOnly = false;
  std::expected<Value, std::string> obtain(const commands::Call& call) const;
};

// A table of the chat rows alone, for the chat-shot self-test app.
std::shared_ptr<const commands::CommandTable> build_chat_command_table();

// The chat-shot self-test app's handler over a dispatcher of that table: the chat commands and
// "set_interactive" (answered with null); false, with the request untouched, for any other name.
bool invoke_chat_commands(const commands::Dispatcher& chat_dispatcher, shell::InvokeRequest&& request,
                          const commands::Reply& reply);

}  // namespace zanvel::chat_commands

namespace zanvel::chat {

// Sends "chat-store-updated" with `payload` to every page; a failure is ignored.
void emit_store_updated(shell::Shell& app, nlohmann::ordered_json payload);

}  // namespace zanvel::chat
