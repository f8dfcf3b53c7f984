#include "core/util/held_scratch_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/log/log.h"

namespace zanvel::util {
namespace {

constexpr std::string_view kLockName = ".lock";
constexpr std::size_t kRandomChars = 6;
// A folder younger than this may belong to a maker that has not taken its lock yet.
constexpr std::chrono::seconds kUnlockedAge{5};

bool is_scratch_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomChars) return false;
  for (const char c : name.substr(prefix.size())) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

// Whether the folder at `path` is one that nobody holds; its lock, when taken here, stays in
// `lock` while the folder is removed.
bool is_unheld(const std::filesystem::path& path, UniqueFd& lock) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  lock = UniqueFd(::open((path / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (lock.valid()) return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
  if (errno != ENOENT) return false;
  const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  return changed < std::chrono::system_clock::now() - kUnlockedAge;
}

// Widens the modes first, as ScratchFolder does, so that everything below can go.
void remove_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  for (std::filesystem::recursive_directory_iterator it(path, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  ignored.clear();
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::expected<HeldScratchFolder, IoError> HeldScratchFolder::create(const std::filesystem::path& parent,
                                                                    std::string_view prefix) {
  auto folder = ScratchFolder::create(parent, prefix);
  if (!folder) return std::unexpected(folder.error());
  const std::filesystem::path lock_path = *folder / kLockName;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    return std::unexpected(
        error_at_path(FileStep::CreateTemp, std::error_code(errno, std::system_category()), lock_path));
  }
  return HeldScratchFolder(std::move(lock), std::move(*folder));
}

std::size_t remove_stale_scratch_folders(const std::filesystem::path& parent, std::string_view prefix) {
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (!is_scratch_name(it->path().filename().string(), prefix)) continue;
    UniqueFd lock;
    if (!is_unheld(it->path(), lock)) continue;
    remove_folder(it->path());
    log::write_line("storage: removed the stale scratch folder " + it->path().string());
    ++removed;
  }
  return removed;
}

}  // namespace zanvel::util
