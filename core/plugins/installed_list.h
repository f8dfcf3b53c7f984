// plugins.json, the list of installed extensions with their enabled flags, and the library files
// beside it. Blocking file work; callers copy the list under the manager's lock and save outside
// it. Safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins {

std::filesystem::path plugins_file_path(const std::filesystem::path& data_folder);

// The installed list in file order; empty when the file is missing. A file that does not read is
// kept aside under a ".bad-" name (logged) and gives an empty list.
std::vector<InstalledPlugin> load_plugins_file(const std::filesystem::path& data_folder);

// Writes the list pretty-printed through a temporary file; an empty list is "[]".
std::expected<void, PluginError> save_installed(const std::filesystem::path& data_folder,
                                                const std::vector<InstalledPlugin>& installed);

// Deletes a library file; a missing one is silent, other failures are logged.
void remove_library(const std::filesystem::path& path);

}  // namespace zanvel::plugins
