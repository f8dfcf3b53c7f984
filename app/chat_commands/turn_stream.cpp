#include "app/chat_commands/turn_stream.h"

#include <utility>

#include "core/log/log.h"

namespace zanvel::chat_commands {

using commands::Arg;
using commands::State;

void add_turn_commands(commands::CommandTable& table) {
  const State<ChatCommandState> chat{"chat"};
  table.add_inline("chat_turn_start", start_turn, chat, Arg<std::string>{"turnId"}, Arg<std::string>{"model"},
                   Arg<nlohmann::ordered_json>{"body"});
  table.add_inline("chat_turn_cancel", cancel_turn, chat, Arg<std::string>{"turnId"});
  table.add_inline("chat_turn_failed", log_turn_failure, Arg<std::string>{"error"});
}

CommandResult start_turn(std::shared_ptr<ChatCommandState> chat, std::string turn_id, std::string model,
                         nlohmann::ordered_json body) {
  // The provider layer works on byte-ordered documents; the page's key order carries no meaning.
  chat->turns->start(std::move(turn_id), std::move(model), nlohmann::json::parse(body.dump()));
  return nullptr;
}

CommandResult cancel_turn(std::shared_ptr<ChatCommandState> chat, std::string turn_id) {
  chat->turns->cancel(turn_id);
  return nullptr;
}

CommandResult log_turn_failure(std::string error) {
  log::write_line(chat::turn_failure_log_line(error));
  return nullptr;
}

chat::TurnEventSink turn_event_sink(shell::Shell& app) {
  return [&app](const nlohmann::json& payload) {
    (void)app.emit_all(std::string(chat::kTurnEvent), nlohmann::ordered_json::parse(payload.dump()));
  };
}

std::shared_ptr<chat::RunningTurns> make_running_turns(runtime::Runtime& runtime,
                                                       std::shared_ptr<provider::Provider> provider,
                                                       chat::TurnEventSink sink) {
  return std::make_shared<chat::RunningTurns>(runtime.executor(), std::move(provider), std::move(sink));
}

}  // namespace zanvel::chat_commands
