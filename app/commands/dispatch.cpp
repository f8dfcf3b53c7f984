#include "app/commands/dispatch.h"

#include <algorithm>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

namespace zanvel::commands {

namespace {

const char* runs_text(Runs runs) {
  return runs == Runs::Task ? "a task" : "inline";
}

std::string failure_text(std::string_view command, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return fmt::format("command {} failed: {}", command, e.what());
  } catch (...) {
    return fmt::format("command {} failed", command);
  }
}

}  // namespace

void CommandTable::add_row(CommandRow row) {
  std::optional<CommandName> known = find_command_name(row.name);
  if (!known) {
    faults_.push_back(fmt::format("no command is named {}", row.name));
    return;
  }
  if (known->runs != row.runs) {
    faults_.push_back(fmt::format("command {} runs {}, not {}", row.name, runs_text(known->runs), runs_text(row.runs)));
    return;
  }
  auto place = std::ranges::lower_bound(rows_, std::string_view(row.name), {}, &CommandRow::name);
  if (place != rows_.end() && place->name == row.name) {
    faults_.push_back(fmt::format("command {} is added twice", row.name));
    return;
  }
  rows_.insert(place, std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return nullptr;
  auto found = std::ranges::lower_bound(rows_, name, {}, [](const CommandRow& row) { return std::string_view(row.name); });
  if (found == rows_.end() || found->name != name) return nullptr;
  return &*found;
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, CoreHandles handles)
    : table_(std::move(table)), handles_(handles) {}

void Dispatcher::attach_app(shell::Shell& app) {
  handles_.app = &app;
  handles_.states = &app.states();
}

bool Dispatcher::handle(shell::InvokeRequest&& request, const Reply& reply) const {
  const CommandRow* row = table_->find(request.command);
  if (row == nullptr) return false;
  Call call{std::move(request.command), std::move(request.args), std::move(request.window_label), handles_};
  if (row->runs == Runs::Inline) {
    reply(row->run_inline(call));
    return true;
  }
  if (handles_.runtime == nullptr) {
    reply(std::unexpected(fmt::format("command {}: the async runtime is not running", call.command)));
    return true;
  }
  // The table is shared with the task so that the row outlives it.
  std::string command = call.command;
  asio::co_spawn(asio::make_strand(handles_.runtime->executor()),
                 []([[maybe_unused]] std::shared_ptr<const CommandTable> table, const CommandRow* row,
                    Call call) -> asio::awaitable<CommandResult> { co_return co_await row->run_task(std::move(call)); }(
                     table_, row, std::move(call)),
                 [reply, command = std::move(command)](std::exception_ptr failure, CommandResult result) {
                   if (failure) {
                     reply(std::unexpected(failure_text(command, failure)));
                   } else {
                     reply(std::move(result));
                   }
                 });
  return true;
}

shell::InvokeHandler invoke_handler(std::shared_ptr<const Dispatcher> dispatcher) {
  return [dispatcher = std::move(dispatcher)](shell::InvokeRequest request, shell::InvokeReply reply) {
    Reply send = [reply](CommandResult result) mutable { reply.send(std::move(result)); };
    if (!dispatcher->handle(std::move(request), send)) {
      reply.send(std::unexpected(not_found_error(request.command)));
    }
  };
}

}  // namespace zanvel::commands
