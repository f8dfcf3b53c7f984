#include "app/chat_commands/commands.h"

#include "app/chat_commands/island_chat.h"
#include "app/chat_commands/turn_stream.h"
#include "core/chat/chat_error.h"
#include "core/chat/tools.h"
#include "core/log/log.h"
#include "core/runtime/task.h"
#include "core/tools/declaration.h"

namespace zanvel::chat_commands {
namespace {

namespace asio = boost::asio;
using commands::Arg;
using commands::State;

template <class Value>
using ValueOf = typename Value::Value;

// Blocking work (disk, memory recall) runs on the blocking pool when the wire table runs the
// command as a task, and inline when the table says so.
template <class Fn, class... Inputs>
void add_blocking(commands::CommandTable& table, std::string_view name, Fn fn, Inputs... inputs) {
  const auto known = commands::find_command_name(name);
  if (known && known->runs == commands::Runs::Task) {
    table.add_task(
        name,
        [fn](std::reference_wrapper<runtime::Runtime> runtime,
             ValueOf<Inputs>... values) -> asio::awaitable<CommandResult> {
          co_return co_await runtime.get().spawn_blocking([&] { return fn(std::move(values)...); });
        },
        RuntimeInput{}, inputs...);
  } else {
    table.add_inline(name, fn, inputs...);
  }
}

nlohmann::ordered_json to_ordered(const nlohmann::json& value) {
  return nlohmann::ordered_json::parse(value.dump());
}

std::string storage_error(const std::string& detail) { return chat::ChatError::storage(detail).message(); }

CommandResult store_outcome(const std::expected<chat::WriteOutcome, std::string>& outcome, const std::string& name) {
  if (!outcome) return std::unexpected(storage_error(outcome.error()));
  if (*outcome == chat::WriteOutcome::Stale) return std::unexpected(storage_error("stale change of " + name));
  return nullptr;
}

void add_rows(commands::CommandTable& table) {
  const State<ChatCommandState> chat{"chat"};
  table.add_inline("chat_tool_declarations", tool_declarations, chat);
  table.add_inline("chat_tool_label", tool_label, chat, Arg<std::string>{"name"}, Arg<nlohmann::ordered_json>{"args"});
  table.add_task("chat_tool_run", run_tool, chat, Arg<std::string>{"name"}, Arg<nlohmann::ordered_json>{"args"},
                 Arg<std::optional<std::string>>{"chatId"});
  add_blocking(table, "chat_context", context, chat, Arg<std::string>{"chatId"}, Arg<std::string>{"latestUserText"},
               Arg<std::optional<bool>>{"userTurn"});
  add_blocking(table, "chat_store_load", store_load, chat, Arg<std::optional<std::vector<std::string>>>{"names"},
               Arg<std::optional<bool>>{"activeChat"});
  add_blocking(table, "chat_store_write", store_write, chat, Arg<std::string>{"name"}, Arg<std::string>{"content"},
               Arg<std::optional<std::int64_t>>{"seq"}, Arg<std::optional<nlohmann::ordered_json>>{"entry"});
  add_blocking(table, "chat_store_delete", store_delete, chat, Arg<std::string>{"name"},
               Arg<std::optional<std::int64_t>>{"seq"});
  table.add_inline(
      "chat_sync_island",
      [](std::reference_wrapper<shell::ManagedStates> states, nlohmann::ordered_json lines, bool replying,
         bool streaming, std::string action) {
        return sync_island(states.get(), std::move(lines), replying, streaming, std::move(action));
      },
      StatesInput{}, Arg<nlohmann::ordered_json>{"lines"}, Arg<bool>{"replying"}, Arg<bool>{"streaming"},
      Arg<std::string>{"action"});
  table.add_inline("chat_learn", learn, chat, RuntimeInput{}, Arg<std::string>{"user"}, Arg<std::string>{"assistant"},
                   Arg<std::vector<std::string>>{"actions"});
  table.add_inline("chat_consolidate", consolidate, chat, RuntimeInput{}, Arg<std::string>{"transcript"});
}

}  // namespace

std::expected<StatesInput::Value, std::string> StatesInput::obtain(const commands::Call& call) const {
  if (call.core.states == nullptr) return std::unexpected(commands::no_app_error(call.command));
  return std::ref(*call.core.states);
}

std::expected<RuntimeInput::Value, std::string> RuntimeInput::obtain(const commands::Call& call) const {
  if (call.core.runtime == nullptr) return std::unexpected("command " + call.command + " needs the shared runtime");
  return std::ref(*call.core.runtime);
}

CommandResult tool_declarations(std::shared_ptr<ChatCommandState> chat) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& declaration : chat->session->tools()->declarations()) {
    list.push_back(to_ordered(declaration));
  }
  return list;
}

CommandResult tool_label(std::shared_ptr<ChatCommandState> chat, std::string name, nlohmann::ordered_json args) {
  return chat->session->tools()->label(name, nlohmann::json::parse(args.dump()));
}

asio::awaitable<CommandResult> run_tool(std::shared_ptr<ChatCommandState> chat, std::string name,
                                        nlohmann::ordered_json args, std::optional<std::string> chat_id) {
  const auto tools = chat->session->tools();
  auto answer = co_await tools->run(std::move(name), nlohmann::json::parse(args.dump()), chat_id.value_or(""));
  co_return to_ordered(answer);
}

CommandResult context(std::shared_ptr<ChatCommandState> chat, std::string chat_id, std::string latest_user_text,
                      std::optional<bool> user_turn) {
  if (user_turn.value_or(false)) chat->session->note_user_turn(chat_id, latest_user_text);
  auto attachments = nlohmann::ordered_json::array();
  for (const auto& part : chat->session->chat_context_parts(chat_id, latest_user_text)) {
    attachments.push_back(to_ordered(part));
  }
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["persona"] = chat->session->chat_persona();
  reply["attachments"] = std::move(attachments);
  return reply;
}

CommandResult store_load(std::shared_ptr<ChatCommandState> chat, std::optional<std::vector<std::string>> names,
                         std::optional<bool> active_chat) {
  const auto listing = chat->session->load_store(names, active_chat.value_or(false));
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const auto& [name, text] : listing.files) files[name] = text;
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["files"] = std::move(files);
  reply["activeChatId"] = listing.active_chat_id;
  reply["seq"] = listing.seq;
  return reply;
}

CommandResult store_write(std::shared_ptr<ChatCommandState> chat, std::string name, std::string content,
                          std::optional<std::int64_t> seq, std::optional<nlohmann::ordered_json> entry) {
  std::optional<chat::ChatStoreEntry> read_entry;
  if (entry) {
    auto read = chat::read_store_entry_value(*entry);
    if (!read) {
      return std::unexpected(storage_error("unreadable index entry for " + name + ": " + read.error().to_string()));
    }
    read_entry = std::move(*read);
  }
  return store_outcome(chat->session->store().write_file(name, content, seq, std::move(read_entry)), name);
}

CommandResult store_delete(std::shared_ptr<ChatCommandState> chat, std::string name, std::optional<std::int64_t> seq) {
  return store_outcome(chat->session->store().delete_file(name, seq), name);
}

CommandResult sync_island(shell::ManagedStates& states, nlohmann::ordered_json lines, bool replying, bool streaming,
                          std::string action) {
  auto read = chat::read_lines_value(lines);
  if (!read) return std::unexpected(read.error().message);
  if (auto island = states.get<IslandChatView>()) {
    island->show_chat(std::move(*read), replying, streaming, std::move(action));
  }
  return nullptr;
}

CommandResult learn(std::shared_ptr<ChatCommandState> chat, runtime::Runtime& runtime, std::string user,
                    std::string assistant, std::vector<std::string> actions) {
  runtime::spawn(runtime, chat->session->learn(chat::ChatExchange{std::move(user), std::move(assistant),
                                                                  std::move(actions)}));
  return nullptr;
}

CommandResult consolidate(std::shared_ptr<ChatCommandState> chat, runtime::Runtime& runtime, std::string transcript) {
  log::write_line("chat: consolidating closed conversation");
  runtime::spawn(runtime, chat->session->consolidate(std::move(transcript)));
  return nullptr;
}

void add_chat_commands(commands::CommandTable& table) {
  add_rows(table);
  add_turn_commands(table);
}

std::shared_ptr<const commands::CommandTable> build_chat_command_table() {
  auto table = std::make_shared<commands::CommandTable>();
  add_chat_commands(*table);
  return table;
}

bool invoke_chat_commands(const commands::Dispatcher& chat_dispatcher, shell::InvokeRequest&& request,
                          const commands::Reply& reply) {
  if (request.command == "set_interactive") {
    reply(nlohmann::ordered_json(nullptr));
    return true;
  }
  if (!request.command.starts_with("chat_")) return false;
  return chat_dispatcher.handle(std::move(request), reply);
}

}  // namespace zanvel::chat_commands

namespace zanvel::chat {

void emit_store_updated(shell::Shell& app, nlohmann::ordered_json payload) {
  (void)app.emit_all("chat-store-updated", std::move(payload));
}

}  // namespace zanvel::chat
