#include "core/home/home.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/util/utf8.h"

namespace zanvel::home {
namespace {

constexpr mode_t kOwnerOnlyFolder = 0700;

// The raw value of an environment variable; none when unset or empty.
std::optional<std::string> env_bytes(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The value when set, not empty and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  auto value = env_bytes(name);
  if (!value || !util::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> password_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

HomeError io_error(const std::filesystem::path& path, int error) {
  return HomeError::io(path, std::error_code(error, std::system_category()).message());
}

// Creates one folder owner-only; an existing folder (also one made by a racing process) is fine.
std::expected<void, HomeError> make_one_folder(const std::filesystem::path& folder,
                                               const std::filesystem::path& reported) {
  if (::mkdir(folder.c_str(), kOwnerOnlyFolder) == 0) {
    // mkdir's mode passes through the umask; the created folder must be exactly owner-only.
    if (::chmod(folder.c_str(), kOwnerOnlyFolder) != 0) {
      return std::unexpected(io_error(reported, errno));
    }
    return {};
  }
  const int error = errno;
  if (error == EEXIST && is_folder(folder)) return {};
  return std::unexpected(io_error(reported, error));
}

// Creates `folder` and its missing parents, each new one owner-only. Errors name `folder`.
std::expected<void, HomeError> make_folders(const std::filesystem::path& folder) {
  if (is_folder(folder)) return {};
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (part.empty() || is_folder(partial)) continue;
    if (auto made = make_one_folder(partial, folder); !made) return made;
  }
  return {};
}

}  // namespace

std::expected<std::filesystem::path, HomeError> make_home_dir(
    std::optional<std::filesystem::path> chosen, std::optional<std::filesystem::path> base) {
  if (chosen && !chosen->empty()) {
    // A chosen folder may be shared and not ours: only folders created here are narrowed.
    if (auto made = make_folders(*chosen); !made) return std::unexpected(made.error());
    return std::move(*chosen);
  }
  if (!base) return std::unexpected(HomeError(HomeError::NoDataDir{}));
  auto home = *base / "Zanvel";
  if (auto made = make_folders(home); !made) return std::unexpected(made.error());
  if (::chmod(home.c_str(), kOwnerOnlyFolder) != 0) return std::unexpected(io_error(home, errno));
  return home;
}

std::expected<std::filesystem::path, HomeError> resolve_dir() {
  std::optional<std::filesystem::path> chosen;
  if (auto value = env_text("ZANVEL_HOME")) chosen = std::filesystem::path(*value);
  return make_home_dir(std::move(chosen), data_dir());
}

std::optional<std::filesystem::path> user_home_dir() {
  if (auto value = env_bytes("HOME")) return std::filesystem::path(*value);
  return password_home();
}

std::optional<std::filesystem::path> data_dir() {
  if (auto value = env_bytes("XDG_DATA_HOME")) {
    std::filesystem::path path(*value);
    // Relative values are invalid by the XDG rules and ignored.
    if (path.is_absolute()) return path;
  }
  auto home = user_home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

std::filesystem::path profile_dir() {
  if (auto value = env_text("ZANVEL_REGISTER_HOME")) return std::filesystem::path(*value);
  if (auto home = user_home_dir()) return *home;
  return ".";
}

std::optional<std::filesystem::path> webview_data_dir() {
  auto value = env_bytes("ZANVEL_HOME");
  if (!value) return std::nullopt;
  return std::filesystem::path(*value) / "webview";
}

std::expected<std::optional<std::filesystem::path>, HomeError> prepare_webview_data_dir() {
  auto folder = webview_data_dir();
  if (!folder) return std::nullopt;
  if (auto home = resolve_dir(); !home) return std::unexpected(home.error());
  if (auto made = make_folders(*folder); !made) return std::unexpected(made.error());
  if (::chmod(folder->c_str(), kOwnerOnlyFolder) != 0) return std::unexpected(io_error(*folder, errno));
  return folder;
}

}  // namespace zanvel::home
