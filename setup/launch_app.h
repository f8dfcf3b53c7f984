// Starting the installed program detached: its own session, no arguments, not waited for.
#pragma once

#include <expected>
#include <filesystem>

#include "setup/setup_error.h"

namespace zanvel::installer {

std::expected<void, SetupError> launch_app(const std::filesystem::path& program);

}  // namespace zanvel::installer
