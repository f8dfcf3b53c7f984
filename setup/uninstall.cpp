#include "setup/uninstall.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/launch_at_login/launch_at_login.h"
#include "core/updater/linux_install.h"
#include "core/util/utf8.h"
#include "setup/created_folders.h"
#include "setup/registration.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return util::utf8_lossy(path.string()); }

bool has_parent_steps(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

std::expected<void, SetupError> remove_manifest_files(const InstallPaths& paths) {
  for (const fs::path& listed : updater::read_install_manifest(paths.manifest)) {
    if (!inside_layout(listed, paths.layout_folders()) || !is_regular(listed)) continue;
    if (auto removed = remove_file_if_present(listed); !removed) return removed;
  }
  return remove_file_if_present(paths.manifest);
}

std::expected<void, SetupError> remove_shortcuts(const InstallPaths& paths, const UninstallOptions& options) {
  std::vector<fs::path> entries = {paths.shortcut};
  if (options.desktop_copy) entries.push_back(*options.desktop_copy);
  for (const fs::path& entry : entries) {
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(SetupError::registration("remove shortcut: " + errno_text(errno)));
    }
  }
  refresh_mime_cache(paths.shortcut.parent_path());
  return {};
}

std::expected<void, SetupError> remove_install(const InstallPaths& paths, const UninstallOptions& options) {
  auto closed = close_running_app(paths.exe, options.close_timings);
  if (!closed) return std::unexpected(closed.error());
  auto record = read_install_record(paths.install_record);
  const std::optional<InstallRecord> installed = record ? *record : std::nullopt;
  launch_at_login::Registration registration{paths.config_home, paths.exe, paths.exe};
  if (auto removed = launch_at_login::unregister(registration); !removed) {
    return std::unexpected(SetupError::registration("autostart entry: " + removed.error().message));
  }
  if (auto removed = remove_url_scheme(paths.mimeapps, installed && installed->created_mimeapps); !removed) return removed;
  if (auto removed = remove_shortcuts(paths, options); !removed) return removed;
  if (auto removed = remove_manifest_files(paths); !removed) return removed;
  // A running copy of this program goes at once; its pages stay until it ends.
  if (auto removed = remove_file_if_present(paths.setup_copy); !removed) return removed;
  if (record) {
    if (auto removed = remove_file_if_present(paths.install_record); !removed) return removed;
  }
  if (installed) remove_empty_folders(installed->created_folders);
  refresh_icon_cache(paths.icon_theme());
  return {};
}

}  // namespace

bool inside_layout(const fs::path& path, const std::array<fs::path, 5>& folders) {
  if (!path.is_absolute() || has_parent_steps(path)) return false;
  const fs::path normal = path.lexically_normal();
  for (const fs::path& folder : folders) {
    const fs::path relative = normal.lexically_relative(folder.lexically_normal());
    if (!relative.empty() && relative != "." && !has_parent_steps(relative)) return true;
  }
  return false;
}

std::expected<void, SetupError> remove_file_if_present(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SetupError::file_operation(fmt::format("remove {}: {}", shown(path), errno_text(errno))));
  }
  return {};
}

std::expected<std::optional<PurgeResult>, SetupError> uninstall(const InstallPaths& paths,
                                                                const UninstallOptions& options) {
  const std::optional<PurgeTarget> purged = options.purge_data ? purge_target(paths) : std::nullopt;
  if (purged) {
    if (auto checked = check_purge(*purged); !checked) return std::unexpected(checked.error());
  }
  if (auto removed = remove_install(paths, options); !removed) return std::unexpected(removed.error());
  if (!purged) return std::nullopt;
  return purge_data(*purged);
}

}  // namespace zanvel::installer
