// The uninstall: closes the running program, takes back the autostart entry, the link handler and
// the menu entries, deletes the files the install manifest names inside the layout's folders,
// the setup copy and install.json, then the folders the install made once they are empty; with
// purge the assistant's data folder too (purge_data.h), checked before anything else is done.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "setup/install_paths.h"
#include "setup/purge_data.h"
#include "setup/running_app.h"
#include "setup/setup_error.h"

namespace zanvel::installer {

struct UninstallOptions {
  bool purge_data = false;
  // The desktop copy of the menu entry (the desktop folder's zanvel.desktop); none when unknown.
  std::optional<std::filesystem::path> desktop_copy;
  CloseTimings close_timings;
};

// With purge, what the purge did; otherwise none.
std::expected<std::optional<PurgeResult>, SetupError> uninstall(const InstallPaths& paths, const UninstallOptions& options);

// Whether `path` names a file inside one of `folders` (no "..", not the folder itself).
bool inside_layout(const std::filesystem::path& path, const std::array<std::filesystem::path, 5>& folders);

// Deletes the file; a missing one is success.
std::expected<void, SetupError> remove_file_if_present(const std::filesystem::path& path);

}  // namespace zanvel::installer
