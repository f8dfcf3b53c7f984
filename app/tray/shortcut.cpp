#include "app/tray/shortcut.h"

#include <glib.h>

#include <system_error>

#include "core/log/log.h"

namespace zanvel::shortcut {
namespace {

constexpr const char* kEntryName = "zanvel.desktop";

std::string system_failure(std::string_view step, const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return std::string(step) + " was not allowed";
  }
  return std::string(step) + " failed: " + error.message();
}

}  // namespace

ShortcutFolders user_folders() {
  ShortcutFolders folders;
  if (const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)) {
    folders.desktop = std::filesystem::path(desktop);
  }
  if (const char* data = g_get_user_data_dir()) {
    folders.applications = std::filesystem::path(data) / "applications";
  }
  return folders;
}

std::expected<void, std::string> apply_desktop_shortcut(const ShortcutFolders& folders, DockPresence presence) {
  if (!folders.desktop) {
    return std::unexpected(std::string("find a user folder failed: no desktop folder"));
  }
  std::filesystem::path target = *folders.desktop / kEntryName;
  std::error_code error;
  if (presence == DockPresence::Hidden) {
    std::filesystem::remove(target, error);
    if (error) {
      return std::unexpected(system_failure("update the desktop shortcut", error));
    }
    return {};
  }
  if (!folders.applications) {
    return std::unexpected(std::string("find a user folder failed: no applications folder"));
  }
  std::filesystem::create_directories(*folders.desktop, error);
  if (error) {
    return std::unexpected(system_failure("create the desktop folder", error));
  }
  std::filesystem::copy_file(*folders.applications / kEntryName, target,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    return std::unexpected(system_failure("update the desktop shortcut", error));
  }
  // Desktops start only entries marked executable.
  std::filesystem::permissions(target, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add,
                               error);
  if (error) {
    return std::unexpected(system_failure("update the desktop shortcut", error));
  }
  return {};
}

std::expected<void, std::string> update_desktop_shortcut(DockPresence presence) {
  auto applied = apply_desktop_shortcut(user_folders(), presence);
  if (!applied) {
    log::write_line("app: desktop shortcut not updated: " + applied.error());
    return std::unexpected("The desktop shortcut was not updated: " + applied.error());
  }
  return {};
}

}  // namespace zanvel::shortcut
