#include "platform/linux/desktop/app_index.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "core/util/text.h"

namespace zanvel::platform::desktop_port {
namespace {

namespace fs = std::filesystem;

struct BuiltIn {
  const char* name;
  const char* command;
};
constexpr BuiltIn kBuiltIns[] = {{"Terminal", "x-terminal-emulator"},
                                 {"Web Browser", "x-www-browser"}};

using Index = std::map<std::string, desktop::AppEntry>;
using Visited = std::set<std::pair<dev_t, ino_t>>;

void add_entry(const fs::path& file, Index& index) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (info == nullptr) return;
  bool shown = !g_desktop_app_info_get_nodisplay(info) && !g_desktop_app_info_get_is_hidden(info);
  const char* name = g_app_info_get_name(G_APP_INFO(info));
  if (shown && name != nullptr && *name != '\0') {
    index.emplace(util::ascii_lower(name), desktop::AppEntry{name, file.string()});
  }
  g_object_unref(info);
}

void walk(const fs::path& folder, int depth, Index& index, Visited& visited) {
  struct stat st {};
  // A root may itself be a link; below it no link is followed.
  int read = depth == 0 ? stat(folder.c_str(), &st) : lstat(folder.c_str(), &st);
  if (depth > kAppFolderDepth || read != 0 || !S_ISDIR(st.st_mode)) return;
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  for (const fs::directory_entry& entry : entries) {
    std::error_code status_error;
    fs::file_status status = entry.symlink_status(status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      walk(entry.path(), depth + 1, index, visited);
    } else if (entry.path().extension() == ".desktop") {
      add_entry(entry.path(), index);
    }
  }
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::vector<fs::path> application_folders() {
  std::string home = env_or("HOME", "");
  std::vector<fs::path> folders;
  std::string data_home = env_or("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
  if (!data_home.empty()) folders.push_back(fs::path(data_home) / "applications");
  std::string dirs = env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) folders.push_back(fs::path(dirs.substr(start, end - start)) / "applications");
    start = end + 1;
  }
  return folders;
}

std::vector<desktop::AppEntry> installed_apps_in(const std::vector<fs::path>& folders) {
  Index index;
  Visited visited;
  for (const fs::path& folder : folders) walk(folder, 0, index, visited);
  for (const BuiltIn& built_in : kBuiltIns) {
    index.emplace(util::ascii_lower(built_in.name), desktop::AppEntry{built_in.name, built_in.command});
  }
  std::vector<desktop::AppEntry> apps;
  for (auto& [key, entry] : index) apps.push_back(std::move(entry));
  return apps;
}

}  // namespace zanvel::platform::desktop_port
