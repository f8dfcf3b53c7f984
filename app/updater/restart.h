// Restarting the app: the tray's restart item (which the "zanvel://restart" link reaches once the
// user agrees) and the help page's "restart" action. A staged release is installed first, off the window thread; the app
// then ends and the desktop mode starts the installed program, or the running one again, once
// its loop, runtime and instance socket are gone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"

namespace zanvel::updater_service {

// Logs "app: restarting", installs a staged release when the updater runs, then ends the loop
// with code 0 for the restart.
void restart_app(shell::Shell& shell);

// Ends the loop with code 0 and asks for `program` to be started without arguments in place of
// this process. Safe from any thread.
void restart_into(const std::filesystem::path& program);

// The program restart_into asked for, if any.
std::optional<std::filesystem::path> restart_program();

// What the restart executes: the installed program alone after an install, else this program
// again, by its own path `running` (so that the process keeps its name), with the arguments it
// was started with.
struct RestartCommand {
  std::filesystem::path program;
  std::vector<std::string> argv;
};
RestartCommand restart_command(const std::optional<std::filesystem::path>& installed,
                               const std::vector<std::string>& args, const std::filesystem::path& running);

}  // namespace zanvel::updater_service
