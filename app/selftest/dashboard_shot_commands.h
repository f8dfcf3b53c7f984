// The commands of the "dashboard-shot" app: only the thirteen getters the dashboard pages fill
// themselves with and the store's refresh, answered by the desktop app's own rows; every other
// command is declined.
#pragma once

#include <memory>
#include <string_view>

#include "app/commands/dispatch.h"

namespace zanvel::selftest::dashboard_shot {

// True for the names of the served commands, exactly as written.
bool serves(std::string_view command);

// The dashboard's rows, for a dispatcher of this app.
std::shared_ptr<const commands::CommandTable> dashboard_table();

// Hands a served getter to `dispatcher` (true, `reply` then called once); false for any other
// name, with `request` and `reply` untouched.
bool serve(const commands::Dispatcher& dispatcher, shell::InvokeRequest&& request, const commands::Reply& reply);

// The shell's handler over serve(); a declined command is answered "command <name> not found".
shell::InvokeHandler invoke_handler(std::shared_ptr<const commands::Dispatcher> dispatcher);

}  // namespace zanvel::selftest::dashboard_shot
