#include "setup/created_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zanvel::installer {

namespace fs = std::filesystem;

std::expected<void, std::error_code> CreatedFolders::ensure(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder.lexically_normal(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(at, error))) break;
    missing.push_back(at);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
    if (std::find(folders_.begin(), folders_.end(), *it) == folders_.end()) folders_.push_back(*it);
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  return {};
}

void remove_empty_folders(std::vector<fs::path> folders) {
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  // rmdir takes only an empty folder.
  for (const fs::path& folder : folders) ::rmdir(folder.c_str());
}

}  // namespace zanvel::installer
