#include "setup/install_paths.h"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/updater/artifact.h"
#include "core/util/utf8.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

fs::path xdg_home(const char* variable, const fs::path& home, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && fs::path(value).is_absolute()) return fs::path(value);
  return home / fallback;
}

// ZANVEL_HOME when set, valid UTF-8 and not empty, else Zanvel in the data home.
fs::path assistant_home(const fs::path& data_home) {
  const char* chosen = std::getenv("ZANVEL_HOME");
  if (chosen != nullptr && *chosen != '\0' && util::is_valid_utf8(chosen)) return fs::path(chosen);
  return data_home / "Zanvel";
}

}  // namespace

std::array<fs::path, 5> InstallPaths::layout_folders() const {
  return {bin_dir, icon_theme(), shortcut.parent_path(), autostart.parent_path(),
          manifest.parent_path()};
}

std::expected<InstallPaths, SetupError> resolve_paths() {
  const char* home_text = std::getenv("HOME");
  if (home_text == nullptr || !fs::path(home_text).is_absolute()) {
    return std::unexpected(SetupError::environment_variable("HOME"));
  }
  InstallPaths paths;
  paths.home = fs::path(home_text);
  paths.bin_dir = paths.home / ".local" / "bin";
  paths.data_home = xdg_home("XDG_DATA_HOME", paths.home, ".local/share");
  paths.config_home = xdg_home("XDG_CONFIG_HOME", paths.home, ".config");
  paths.state_home = xdg_home("XDG_STATE_HOME", paths.home, ".local/state");
  paths.cache_home = xdg_home("XDG_CACHE_HOME", paths.home, ".cache");
  paths.install_dir = paths.home / ".local" / "lib" / "zanvel";
  paths.exe = paths.bin_dir / "zanvel";
  paths.setup_copy = paths.install_dir / "zanvel-setup";
  for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
    paths.icons[i] = paths.icon_theme() / fmt::format("{0}x{0}", kIconSizes[i]) / "apps" / "zanvel.png";
  }
  paths.shortcut = paths.data_home / "applications" / "zanvel.desktop";
  paths.autostart = paths.config_home / "autostart" / "zanvel.desktop";
  paths.mimeapps = paths.config_home / "mimeapps.list";
  paths.manifest = updater::install_manifest_path(paths.state_home);
  paths.install_record = paths.manifest.parent_path() / "install.json";
  paths.data_dir = assistant_home(paths.data_home);
  paths.settings_file = *paths.data_dir / "settings.json";
  return paths;
}

}  // namespace zanvel::installer
