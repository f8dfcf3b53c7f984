// The chat window's turn commands: chat_turn_start streams one request the page built through
// the model providers and reports it as "chat-turn-event" to every page; chat_turn_cancel ends a
// turn without a further event. Both answer null at once; the bodies are safe from any thread.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/chat_commands/commands.h"
#include "app/commands/dispatch.h"
#include "core/chat/turn_stream.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::chat_commands {

// The rows "chat_turn_start" {"turnId", "model", "body"}, "chat_turn_cancel" {"turnId"} and
// "chat_turn_failed" {"error"}.
void add_turn_commands(commands::CommandTable& table);

CommandResult start_turn(std::shared_ptr<ChatCommandState> chat, std::string turn_id, std::string model,
                         nlohmann::ordered_json body);
CommandResult cancel_turn(std::shared_ptr<ChatCommandState> chat, std::string turn_id);
// Logs the failure text of a reply that failed in the page; null.
CommandResult log_turn_failure(std::string error);

// Sends one "chat-turn-event" payload to every page of `app`; a failure is ignored.
chat::TurnEventSink turn_event_sink(shell::Shell& app);

// The app's running-turn table: turns run on `runtime` and report through `sink`.
std::shared_ptr<chat::RunningTurns> make_running_turns(runtime::Runtime& runtime,
                                                       std::shared_ptr<provider::Provider> provider,
                                                       chat::TurnEventSink sink);

}  // namespace zanvel::chat_commands
