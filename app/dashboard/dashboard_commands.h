// The dashboard's front-end command rows: every built `dashboard_*` command, each taking the
// dashboard state as "dash" and answering with its page's record.
#pragma once

#include "app/commands/dispatch.h"

namespace zanvel::dashboard {

void add_dashboard_commands(commands::CommandTable& table);

}  // namespace zanvel::dashboard
