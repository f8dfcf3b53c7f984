#include "setup/registration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include "core/settings/settings_store.h"
#include "core/util/read_file.h"
#include "core/util/utf8.h"
#include "setup/place_files.h"

extern char** environ;

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kDefaults = "Default Applications";

std::string shown_path(const fs::path& path) { return util::utf8_lossy(path.string()); }

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// The file loaded with its comments; an empty one when it is missing.
std::expected<KeyFile, SetupError> load_mimeapps(const fs::path& mimeapps, bool& exists) {
  KeyFile file(g_key_file_new());
  std::error_code error;
  exists = fs::exists(fs::symlink_status(mimeapps, error));
  if (!exists) return file;
  GError* failure = nullptr;
  if (!g_key_file_load_from_file(file.get(), mimeapps.c_str(),
                                 static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &failure)) {
    std::string message = failure ? failure->message : "unreadable";
    g_clear_error(&failure);
    return std::unexpected(SetupError::registration(fmt::format("{}: {}", shown_path(mimeapps), message)));
  }
  return file;
}

std::expected<void, SetupError> save_mimeapps(const fs::path& mimeapps, GKeyFile* file, FolderFlushes* later = nullptr) {
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(data), length);
  auto written = write_file_atomic(mimeapps, bytes, 0644, later);
  g_free(data);
  if (!written) return std::unexpected(SetupError::registration(written.error().detail()));
  return {};
}

bool key_file_empty(GKeyFile* file) {
  gsize groups = 0;
  gchar** names = g_key_file_get_groups(file, &groups);
  bool empty = true;
  for (gsize i = 0; i < groups && empty; ++i) {
    gsize keys = 0;
    gchar** key_names = g_key_file_get_keys(file, names[i], &keys, nullptr);
    g_strfreev(key_names);
    gchar* comment = g_key_file_get_comment(file, names[i], nullptr, nullptr);
    empty = keys == 0 && (comment == nullptr || *comment == '\0');
    g_free(comment);
  }
  g_strfreev(names);
  gchar* top_comment = g_key_file_get_comment(file, nullptr, nullptr, nullptr);
  if (top_comment != nullptr && *top_comment != '\0') empty = false;
  g_free(top_comment);
  return empty;
}

std::optional<bool> flag_of(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > 1) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number == 0) return false;
    if (number == 1) return true;
    return std::nullopt;
  }
  if (value.is_string()) return settings::parse_bool_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

json record_json(const InstallRecord& record) {
  const RegistrationRecord& r = record.registration;
  json folders = json::array();
  for (const fs::path& folder : record.created_folders) folders.push_back(util::utf8_lossy(folder.string()));
  return json{{"DisplayName", r.display_name},
              {"DisplayVersion", r.display_version},
              {"Publisher", r.publisher},
              {"InstallLocation", r.install_location},
              {"DisplayIcon", r.display_icon},
              {"UninstallString", r.uninstall_string},
              {"QuietUninstallString", r.quiet_uninstall_string},
              {"NoModify", 1},
              {"NoRepair", 1},
              {"EstimatedSize", r.estimated_size},
              {"CreatedFolders", folders},
              {"CreatedMimeapps", record.created_mimeapps}};
}

std::string text_member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

// Runs a desktop database tool to its end; a failure is said on stderr and otherwise let be.
void run_desktop_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "%s could not start\n", argv[0]);
    return;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0]);
}

}  // namespace

std::uint32_t estimated_size_kib(std::uint64_t bytes) {
  std::uint64_t kib = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  if (kib < 1) kib = 1;
  return kib > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(kib);
}

RegistrationRecord registration_record(const InstallPaths& paths, std::string_view version, std::uint64_t installed_bytes) {
  RegistrationRecord record;
  record.display_version = std::string(version);
  record.install_location = shown_path(paths.install_dir);
  record.display_icon = shown_path(paths.largest_icon());
  record.uninstall_string = "\"" + shown_path(paths.setup_copy) + "\" /uninstall";
  record.quiet_uninstall_string = "\"" + shown_path(paths.setup_copy) + "\" /uninstall /S";
  record.estimated_size = estimated_size_kib(installed_bytes);
  return record;
}

std::expected<std::optional<InstallRecord>, std::string> read_install_record(const fs::path& file) {
  auto text = util::read_file_if_present(file);
  if (!text) return std::unexpected(text.error().message);
  if (!*text) return std::optional<InstallRecord>{};
  const json value = json::parse(**text, nullptr, false);
  if (!value.is_object()) return std::unexpected(shown_path(file) + ": not a JSON object");
  InstallRecord record;
  if (const auto version = value.find("DisplayVersion"); version != value.end() && version->is_string()) {
    record.display_version = version->get<std::string>();
    record.registration.display_version = *record.display_version;
  }
  record.registration.install_location = text_member(value, "InstallLocation");
  record.registration.display_icon = text_member(value, "DisplayIcon");
  record.registration.uninstall_string = text_member(value, "UninstallString");
  record.registration.quiet_uninstall_string = text_member(value, "QuietUninstallString");
  if (const auto folders = value.find("CreatedFolders"); folders != value.end() && folders->is_array()) {
    for (const json& folder : *folders) {
      if (folder.is_string() && fs::path(folder.get<std::string>()).is_absolute()) record.created_folders.emplace_back(folder.get<std::string>());
    }
  }
  if (const auto created = value.find("CreatedMimeapps"); created != value.end() && created->is_boolean()) {
    record.created_mimeapps = created->get<bool>();
  }
  return record;
}

std::optional<std::string> installed_version(const InstallPaths& paths) {
  auto record = read_install_record(paths.install_record);
  if (!record || !*record) return std::nullopt;
  return (*record)->display_version;
}

std::expected<void, SetupError> write_install_record(const fs::path& file, const InstallRecord& record, FolderFlushes* later) {
  const std::string text = record_json(record).dump(2) + "\n";
  auto written = write_file_atomic(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0644, later);
  if (!written) return std::unexpected(SetupError::registration(written.error().detail()));
  return {};
}

bool launch_at_login_setting(const std::optional<fs::path>& settings_file) {
  if (!settings_file) return true;
  auto text = util::read_file_if_present(*settings_file);
  if (!text || !*text) return true;
  const json value = json::parse(**text, nullptr, false);
  if (!value.is_object()) return true;
  const auto found = value.find("launchAtLogin");
  if (found == value.end()) return true;
  return flag_of(*found).value_or(true);
}

std::expected<bool, SetupError> set_url_scheme(const fs::path& mimeapps, FolderFlushes* later) {
  bool exists = false;
  auto file = load_mimeapps(mimeapps, exists);
  if (!file) return std::unexpected(file.error());
  g_key_file_set_string(file->get(), kDefaults, std::string(kSchemeKey).c_str(), std::string(kEntryName).c_str());
  if (auto saved = save_mimeapps(mimeapps, file->get(), later); !saved) return std::unexpected(saved.error());
  return !exists;
}

std::expected<void, SetupError> remove_url_scheme(const fs::path& mimeapps, bool created_here) {
  bool exists = false;
  auto file = load_mimeapps(mimeapps, exists);
  if (!file) return std::unexpected(file.error());
  if (!exists) return {};
  const std::string key(kSchemeKey);
  gchar* value = g_key_file_get_string(file->get(), kDefaults, key.c_str(), nullptr);
  const bool ours = value != nullptr && std::string_view(value) == kEntryName;
  g_free(value);
  if (!ours) return {};
  g_key_file_remove_key(file->get(), kDefaults, key.c_str(), nullptr);
  gsize left = 0;
  gchar** keys = g_key_file_get_keys(file->get(), kDefaults, &left, nullptr);
  g_strfreev(keys);
  if (left == 0) g_key_file_remove_group(file->get(), kDefaults, nullptr);
  if (created_here && key_file_empty(file->get())) {
    if (::unlink(mimeapps.c_str()) != 0) {
      return std::unexpected(SetupError::registration(fmt::format("remove {}: {}", shown_path(mimeapps), errno_text(errno))));
    }
    return {};
  }
  return save_mimeapps(mimeapps, file->get());
}

void refresh_mime_cache(const fs::path& applications) {
  std::error_code error;
  if (!fs::exists(applications / "mimeinfo.cache", error)) return;
  run_desktop_tool({"update-desktop-database", "-q", applications.string()});
}

void refresh_icon_cache(const fs::path& theme) {
  std::error_code error;
  if (!fs::is_directory(theme, error)) return;
  if (::utimensat(AT_FDCWD, theme.c_str(), nullptr, 0) != 0) {
    std::fprintf(stderr, "renew the time of %s: %s\n", shown_path(theme).c_str(), errno_text(errno).c_str());
  }
  // After the folder's time: a cache older than its folder is not read. The theme's own
  // index.theme is not required, since a user's hicolor folder seldom has one.
  if (fs::exists(theme / "icon-theme.cache", error)) {
    run_desktop_tool({"gtk-update-icon-cache", "--quiet", "--force", "--ignore-theme-index", theme.string()});
  }
}

}  // namespace zanvel::installer
