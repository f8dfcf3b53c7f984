// The installed apps of the XDG desktop: the .desktop entries of the user's applications folder
// first, then those of the system's data folders, and the built-ins Terminal and Web Browser.
// The walk follows no folder links, visits each folder (device, inode) once and stops at a
// fixed depth, so a link loop or a deep tree cannot hold it. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <vector>

#include "core/desktop/records.h"

namespace zanvel::platform::desktop_port {

// How many folder levels below an applications folder are searched.
inline constexpr int kAppFolderDepth = 8;

// $XDG_DATA_HOME/applications (default ~/.local/share), then each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share) with /applications.
std::vector<std::filesystem::path> application_folders();

// One entry a lower-cased name (the first found wins), sorted by that key. Targets are the
// .desktop files' paths, or the built-ins' command names.
std::vector<desktop::AppEntry> installed_apps_in(const std::vector<std::filesystem::path>& folders);

}  // namespace zanvel::platform::desktop_port
