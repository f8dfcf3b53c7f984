// plugins.json, the list of installed store entries with their enabled flags, in the folder
// "plugins" of the data folder: reading it (a file that does not read is kept aside and an empty
// list given), writing it whole, the atomic file write that also places library files, and the
// removal of a library file. Blocking file work; safe from any thread, callers serialise writes.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins {

std::filesystem::path plugins_folder(const std::filesystem::path& data_folder);
std::filesystem::path plugins_file(const std::filesystem::path& data_folder);

namespace manager {

// The entries in file order; empty when the file is absent or does not read (then it is kept
// aside beside itself and the log says so).
std::vector<InstalledPlugin> load_plugins_file(const std::filesystem::path& data_folder);

std::expected<void, PluginError> save_installed(const std::filesystem::path& data_folder,
                                                const std::vector<InstalledPlugin>& installed);

// Replaces `target` (in `folder`) with `bytes` through a temporary file in the same folder.
std::expected<void, PluginError> write_file_atomic(const std::filesystem::path& folder,
                                                   const std::filesystem::path& target, std::string_view bytes);

// Deletes the file; an absent file is no failure, any other is logged.
void remove_library(const std::filesystem::path& path);

}  // namespace manager

}  // namespace zanvel::plugins
