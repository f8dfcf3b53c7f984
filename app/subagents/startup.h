// The sub-agent start-up steps of the desktop app: the job registry over the home folder's
// subagents.json, its screenshot port and island observer, its place in the tools' connection
// services and the bridge, the one restore of the job file and the bridge's outside sessions. Main thread, once per process.
#pragma once

#include <expected>
#include <string>

#include "app/startup/startup.h"

namespace zanvel::app::subagents {

std::expected<void, std::string> create_job_store(StartupState& state);
std::expected<void, std::string> install_screenshot_port(StartupState& state);
std::expected<void, std::string> install_island_observer(StartupState& state);
std::expected<void, std::string> restore_jobs(StartupState& state);
// The bridge's outside sessions handed to the registry and mirrored, for the life of the app.
std::expected<void, std::string> follow_outside_sessions(StartupState& state);

}  // namespace zanvel::app::subagents
