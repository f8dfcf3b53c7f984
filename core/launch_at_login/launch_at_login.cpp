#include "core/launch_at_login/launch_at_login.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/settings/settings_store.h"
#include "core/updater/desktop_entry.h"

namespace zanvel::launch_at_login {
namespace {

namespace fs = std::filesystem;

LaunchAtLoginError error_at(const fs::path& path, std::error_code error) {
  return LaunchAtLoginError{fmt::format("{}: {}", path.string(), error.message())};
}

std::error_code write_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code failed;
  while (!bytes.empty() && !failed) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) failed = written < 0 ? std::error_code{errno, std::generic_category()} : std::make_error_code(std::errc::io_error);
    if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!failed && ::fsync(fd) != 0) failed = {errno, std::generic_category()};
  if (::close(fd) != 0 && !failed) failed = {errno, std::generic_category()};
  return failed;
}

}  // namespace

std::expected<Registration, LaunchAtLoginError> Registration::for_user() {
  const char* home = std::getenv("HOME");
  if (!home || !fs::path(home).is_absolute()) return std::unexpected(LaunchAtLoginError{"HOME is not an absolute path"});
  const char* config = std::getenv("XDG_CONFIG_HOME");
  Registration registration;
  registration.config_dir = config && fs::path(config).is_absolute() ? fs::path(config) : fs::path(home) / ".config";
  registration.installed_program = fs::path(home) / ".local" / "bin" / "zanvel";
  std::error_code error;
  registration.running_program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error_at("/proc/self/exe", error));
  return registration;
}

const fs::path& Registration::program() const {
  std::error_code error;
  return fs::is_regular_file(installed_program, error) ? installed_program : running_program;
}

std::expected<fs::path, LaunchAtLoginError> sync_registration(StartAtLogin start, const Registration& registration) {
  auto text = updater::autostart_entry(registration.program(), start == StartAtLogin::On ? updater::StartAtLogin::On
                                                                                          : updater::StartAtLogin::Off);
  if (!text) return std::unexpected(LaunchAtLoginError{text.error()});
  const fs::path entry = registration.entry_path();
  std::error_code error;
  fs::create_directories(entry.parent_path(), error);
  if (error) return std::unexpected(error_at(entry.parent_path(), error));
  const fs::path temporary = entry.parent_path() / fmt::format(".zanvel.desktop.{}.tmp", ::getpid());
  if (auto failed = write_file(temporary, *text)) {
    fs::remove(temporary, error);
    return std::unexpected(error_at(temporary, failed));
  }
  fs::rename(temporary, entry, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(error_at(entry, error));
  }
  return entry;
}

std::expected<void, LaunchAtLoginError> unregister(const Registration& registration) {
  std::error_code error;
  fs::remove(registration.entry_path(), error);
  if (error) return std::unexpected(error_at(registration.entry_path(), error));
  return {};
}

std::expected<void, std::string> save_setting(settings::SettingsStore& settings, bool enabled) {
  auto stored = settings.set("launchAtLogin", nlohmann::json(enabled));
  if (!stored) return std::unexpected(stored.error().message());
  return {};
}

}  // namespace zanvel::launch_at_login
