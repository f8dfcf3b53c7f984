// The desktop entries of the installed program: the menu entry and the autostart entry, with the
// program's path written into Exec as the Desktop Entry rules ask. Pure functions.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zanvel::updater {

// The path as one Exec argument: bare when it holds no reserved character, else in double
// quotes with ", `, $ and \ escaped; "%" doubled either way. A path with a line end has no
// form: the error names why.
std::expected<std::string, std::string> exec_argument(const std::filesystem::path& program);

// The menu entry ("Exec=<program> %u", the zanvel: scheme, StartupWMClass=zanvel).
std::expected<std::string, std::string> application_entry(const std::filesystem::path& program);

// The autostart entry; "Hidden=true" when starting at login is off.
enum class StartAtLogin { On, Off };
std::expected<std::string, std::string> autostart_entry(const std::filesystem::path& program, StartAtLogin start);

}  // namespace zanvel::updater
