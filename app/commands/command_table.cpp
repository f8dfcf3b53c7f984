#include "app/commands/dispatch.h"
#include "app/dashboard/dashboard_commands.h"
#include "app/island/island_window.h"
#include "app/island_hoop/hoop.h"
#include "app/issue_confirm/commands.h"
#include "app/onboarding/commands.h"
#include "app/writer_bridge/bridge.h"

namespace zanvel::commands {

std::shared_ptr<const CommandTable> build_command_table() {
  auto table = std::make_shared<CommandTable>();
  chat_commands::add_chat_commands(*table);
  island::add_island_commands(*table);
  island_hoop::add_hoop_command(*table);
  writer_bridge::add_writer_commands(*table);
  issue_confirm::add_issue_confirm_commands(*table);
  dashboard::add_dashboard_commands(*table);
  onboarding_actions::add_onboarding_commands(*table);
  return table;
}

}  // namespace zanvel::commands
