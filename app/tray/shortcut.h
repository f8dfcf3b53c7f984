// The desktop shortcut that follows the setting "showInDock": "zanvel.desktop" in the user's
// desktop folder, copied from the installed desktop entry in the applications folder. File work
// runs on the caller's thread; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zanvel::shortcut {

enum class DockPresence {
  Shown,   // the shortcut is on the desktop
  Hidden,  // no shortcut on the desktop
};

struct ShortcutFolders {
  // The desktop folder (xdg-user-dir DESKTOP); none when it cannot be found.
  std::optional<std::filesystem::path> desktop;
  // The folder of the installed desktop entry ($XDG_DATA_HOME/applications).
  std::optional<std::filesystem::path> applications;
};

// The user's folders as the desktop session names them.
ShortcutFolders user_folders();

// Makes the desktop match `presence`, creating a missing desktop folder for a shown shortcut; the
// failure text names the step: "find a user folder ...", "create the desktop folder failed:
// <reason>", "update the desktop shortcut failed: <reason>". Removing a missing shortcut is no
// failure.
std::expected<void, std::string> apply_desktop_shortcut(const ShortcutFolders& folders, DockPresence presence);

// apply_desktop_shortcut on the user's folders; a failure is logged as
// "app: desktop shortcut not updated: <failure>" and answered as
// "The desktop shortcut was not updated: <failure>".
std::expected<void, std::string> update_desktop_shortcut(DockPresence presence);

}  // namespace zanvel::shortcut
