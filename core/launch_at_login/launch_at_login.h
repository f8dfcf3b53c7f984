// Starting Zanvel at login: the one writer of the user's autostart entry
// ($XDG_CONFIG_HOME/autostart/zanvel.desktop). The entry runs the installed program, else the
// running one, and carries Hidden=true while starting at login is off. Blocking file calls;
// safe from any thread, but two writers at once are not coordinated.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::launch_at_login {

struct LaunchAtLoginError {
  std::string message;
};

enum class StartAtLogin { On, Off };

struct Registration {
  std::filesystem::path config_dir;
  // ~/.local/bin/zanvel; used when it exists.
  std::filesystem::path installed_program;
  std::filesystem::path running_program;

  // The user's folders from HOME and XDG_CONFIG_HOME (only when absolute), and /proc/self/exe.
  static std::expected<Registration, LaunchAtLoginError> for_user();

  std::filesystem::path entry_path() const { return config_dir / "autostart" / "zanvel.desktop"; }
  const std::filesystem::path& program() const;
};

// Writes the entry (through a temporary beside it) and gives its path.
std::expected<std::filesystem::path, LaunchAtLoginError> sync_registration(StartAtLogin start,
                                                                           const Registration& registration);

// Removes the entry; a missing one is success.
std::expected<void, LaunchAtLoginError> unregister(const Registration& registration);

// Stores "launchAtLogin" as a JSON boolean through the store (which rewrites settings.json); the
// error is the store's message.
std::expected<void, std::string> save_setting(settings::SettingsStore& settings, bool enabled);

}  // namespace zanvel::launch_at_login
