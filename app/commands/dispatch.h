// The front-end command dispatch: one table of command rows, filled by each subsystem from its
// own file, and the one invoke handler that matches a page's command name, obtains the command's
// inputs in order (core inputs first, then the page's arguments) and runs it inline or as a task
// on the shared runtime.
//
// A subsystem adds its rows from its own folder, for example:
//
//   void add_chat_commands(commands::CommandTable& table) {
//     table.add_inline("chat_learn", learn,
//                      commands::State<ChatWindowState>{"chat"},
//                      commands::Arg<std::string>{"user"}, commands::Arg<std::string>{"assistant"},
//                      commands::Arg<std::vector<std::string>>{"actions"});
//   }
//   CommandResult learn(std::shared_ptr<ChatWindowState> chat, std::string user,
//                       std::string assistant, std::vector<std::string> actions);
//
// Argument types follow the record rules: std::string (string), std::optional<std::string>
// (string?), bool, std::optional<bool>, std::optional<std::int64_t> (integer?),
// std::optional<double> (number?), std::vector<std::string> ([string]), nlohmann::ordered_json
// (JSON, passed on unread) and any type with a `describe_json` (records). Optional arguments may
// be missing; every other key must be present.
//
// A table is filled once at start-up on one thread and read-only afterwards; a Dispatcher is
// safe to call from any thread once its handles are set. Inline commands run on the thread that
// delivers the call (the main thread for the shell); task commands run on the shared runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/command_names.h"
#include "app/commands/inputs.h"
#include "app/shell/shell.h"
#include "core/runtime/runtime.h"

namespace zanvel::commands {

namespace asio = boost::asio;

struct CommandRow {
  std::string name;
  Runs runs = Runs::Inline;
  // Obtains the inputs and runs the command; set for Runs::Inline.
  std::function<CommandResult(const Call&)> run_inline;
  // The same as a coroutine; set for Runs::Task.
  std::function<asio::awaitable<CommandResult>(Call)> run_task;
};

namespace detail {

// Obtains each input in order into `values`; the first failure stops and is returned.
template <class... Inputs, std::size_t... I>
std::optional<std::string> obtain_all(const Call& call, const std::tuple<Inputs...>& inputs,
                                      std::tuple<std::optional<typename Inputs::Value>...>& values,
                                      std::index_sequence<I...>) {
  std::optional<std::string> failure;
  [[maybe_unused]] auto obtain_one = [&](const auto& input, auto& slot) {
    if (failure) return;
    auto value = input.obtain(call);
    if (!value) {
      failure = std::move(value.error());
      return;
    }
    slot.emplace(std::move(*value));
  };
  (obtain_one(std::get<I>(inputs), std::get<I>(values)), ...);
  return failure;
}

template <class Fn, class... Inputs>
CommandResult run_with_inputs(const Call& call, const Fn& fn, const std::tuple<Inputs...>& inputs) {
  std::tuple<std::optional<typename Inputs::Value>...> values;
  if (auto failure = obtain_all(call, inputs, values, std::index_sequence_for<Inputs...>{})) {
    return std::unexpected(std::move(*failure));
  }
  return std::apply([&](auto&... value) { return fn(std::move(*value)...); }, values);
}

template <class Fn, class... Inputs>
asio::awaitable<CommandResult> run_task_with_inputs(Call call, const Fn& fn,
                                                    const std::tuple<Inputs...>& inputs) {
  std::tuple<std::optional<typename Inputs::Value>...> values;
  if (auto failure = obtain_all(call, inputs, values, std::index_sequence_for<Inputs...>{})) {
    co_return std::unexpected(std::move(*failure));
  }
  co_return co_await std::apply([&](auto&... value) { return fn(std::move(*value)...); }, values);
}

}  // namespace detail

// The command rows by name. Only names of the wire table (command_names.h) are taken, each once
// and with its own way of running; any other row is refused and recorded in `faults`.
class CommandTable {
 public:
  // `fn(values...) -> CommandResult`, called with the obtained value of each input in order.
  template <class Fn, class... Inputs>
  void add_inline(std::string_view name, Fn fn, Inputs... inputs) {
    static_assert(std::is_invocable_r_v<CommandResult, const Fn&, typename Inputs::Value...>,
                  "an inline command takes its inputs' values and returns a CommandResult");
    CommandRow row{std::string(name), Runs::Inline, {}, {}};
    row.run_inline = [fn = std::move(fn), inputs = std::make_tuple(std::move(inputs)...)](const Call& call) {
      return detail::run_with_inputs(call, fn, inputs);
    };
    add_row(std::move(row));
  }

  // `fn(values...) -> asio::awaitable<CommandResult>`. The calling window is a main-thread
  // handle, so task commands cannot take it.
  template <class Fn, class... Inputs>
  void add_task(std::string_view name, Fn fn, Inputs... inputs) {
    static_assert(std::is_invocable_r_v<asio::awaitable<CommandResult>, const Fn&, typename Inputs::Value...>,
                  "a task command takes its inputs' values and returns an awaitable CommandResult");
    static_assert((!Inputs::kMainThreadOnly && ...), "a task command cannot take the calling window");
    CommandRow row{std::string(name), Runs::Task, {}, {}};
    auto shared = std::make_shared<std::pair<Fn, std::tuple<Inputs...>>>(std::move(fn),
                                                                         std::make_tuple(std::move(inputs)...));
    row.run_task = [shared](Call call) {
      return detail::run_task_with_inputs(std::move(call), shared->first, shared->second);
    };
    add_row(std::move(row));
  }

  // The row of exactly `name` (bytewise), or null. Allocates nothing.
  const CommandRow* find(std::string_view name) const;

  std::size_t size() const { return rows_.size(); }
  // Rows that were refused, one readable line each; empty for a sound table.
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void add_row(CommandRow row);

  std::vector<CommandRow> rows_;  // sorted by name
  std::vector<std::string> faults_;
};

// The rows of every subsystem that is built, in one table.
std::shared_ptr<const CommandTable> build_command_table();

// What a reply goes back through; called at most once.
using Reply = std::function<void(CommandResult)>;

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const CommandTable> table, CoreHandles handles);

  // Sets the application handle (and its managed states) once the shell exists; before any call.
  void attach_app(shell::Shell& app);

  // True when the name is a row of the table: the call is then taken over (`request` moved from)
  // and `reply` is called once, from the task's thread for task commands. False otherwise, with
  // `request` and `reply` untouched.
  bool handle(shell::InvokeRequest&& request, const Reply& reply) const;

 private:
  std::shared_ptr<const CommandTable> table_;
  CoreHandles handles_;
};

// The shell's invoke handler over `dispatcher`; unknown names get "command <name> not found".
shell::InvokeHandler invoke_handler(std::shared_ptr<const Dispatcher> dispatcher);

}  // namespace zanvel::commands

namespace zanvel::chat_commands {

// The chat subsystem's rows (app/chat_commands/), added by build_command_table.
void add_chat_commands(commands::CommandTable& table);

}  // namespace zanvel::chat_commands
