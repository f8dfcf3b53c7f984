// Where the per-user install puts everything, from HOME and the XDG homes of the environment.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>

#include "setup/setup_error.h"

namespace zanvel::installer {

inline constexpr std::array<int, 4> kIconSizes = {32, 128, 256, 512};

struct InstallPaths {
  std::filesystem::path home;
  std::filesystem::path bin_dir;     // ~/.local/bin
  std::filesystem::path data_home;   // $XDG_DATA_HOME
  std::filesystem::path config_home; // $XDG_CONFIG_HOME
  std::filesystem::path state_home;  // $XDG_STATE_HOME
  std::filesystem::path cache_home;  // $XDG_CACHE_HOME
  std::filesystem::path install_dir; // ~/.local/lib/zanvel
  std::filesystem::path exe;         // ~/.local/bin/zanvel
  std::filesystem::path setup_copy;  // install_dir/zanvel-setup
  std::array<std::filesystem::path, kIconSizes.size()> icons;
  std::filesystem::path shortcut;    // applications/zanvel.desktop in the data home
  std::filesystem::path autostart;   // autostart/zanvel.desktop in the config home
  std::filesystem::path mimeapps;    // mimeapps.list in the config home
  std::filesystem::path manifest;    // zanvel/install-manifest.txt in the state home
  std::filesystem::path install_record;  // zanvel/install.json in the state home
  // The assistant's data folder as its home rule names it (not created); none when unknown.
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> settings_file;

  // The folders whose files the install manifest may name.
  std::array<std::filesystem::path, 5> layout_folders() const;
  const std::filesystem::path& largest_icon() const { return icons.back(); }
  // The user's hicolor theme the icons go into.
  std::filesystem::path icon_theme() const { return data_home / "icons" / "hicolor"; }
};

// HOME must be absolute (else EnvironmentVariable naming HOME); each XDG home counts only when
// absolute, else its default under HOME.
std::expected<InstallPaths, SetupError> resolve_paths();

}  // namespace zanvel::installer
