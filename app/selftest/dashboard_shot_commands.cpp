#include "app/selftest/dashboard_shot_commands.h"

#include <algorithm>
#include <array>

#include "app/dashboard/dashboard_commands.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

// The pages' reads, and the store's refresh from the fixture index.
constexpr std::array<std::string_view, 14> kServed = {
    "dashboard_home",         "dashboard_help_get",        "dashboard_voice_get",    "dashboard_store_get",
    "dashboard_memory_get",   "dashboard_agents_get",      "dashboard_account_get",  "dashboard_privacy_get",
    "dashboard_updates_get",  "dashboard_timeline_get",    "dashboard_reminders_get", "dashboard_appearance_get",
    "dashboard_connections_get", "dashboard_store_refresh"};

}  // namespace

bool serves(std::string_view command) { return std::ranges::find(kServed, command) != kServed.end(); }

std::shared_ptr<const commands::CommandTable> dashboard_table() {
  auto table = std::make_shared<commands::CommandTable>();
  zanvel::dashboard::add_dashboard_commands(*table);
  return table;
}

bool serve(const commands::Dispatcher& dispatcher, shell::InvokeRequest&& request, const commands::Reply& reply) {
  if (!serves(request.command)) return false;
  return dispatcher.handle(std::move(request), reply);
}

shell::InvokeHandler invoke_handler(std::shared_ptr<const commands::Dispatcher> dispatcher) {
  return [dispatcher = std::move(dispatcher)](shell::InvokeRequest request, shell::InvokeReply reply) {
    commands::Reply send = [reply](commands::CommandResult result) mutable { reply.send(std::move(result)); };
    const std::string name = request.command;
    if (!serve(*dispatcher, std::move(request), send)) reply.send(std::unexpected(commands::not_found_error(name)));
  };
}

}  // namespace zanvel::selftest::dashboard_shot
