#include "setup/purge_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "core/util/unique_fd.h"
#include "core/util/utf8.h"
#include "setup/data_folder_names.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using util::UniqueFd;

std::string path_text(const fs::path& path) { return util::utf8_lossy(path.string()); }

SetupError refused(const fs::path& folder, const std::string& reason) {
  return SetupError::file_operation(
      fmt::format("remove data dir: refused {}: {}; nothing was removed", path_text(folder), reason));
}

SetupError purge_failed(int error, const std::string& what_stays) {
  return SetupError::file_operation(fmt::format("remove data dir: {}; {}", errno_text(error), what_stays));
}

struct FolderEntry {
  std::string name;
  mode_t type = 0;  // S_IFMT bits of the entry itself, never of a link's target
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of the open folder `dir`, read before any of them changes.
std::expected<std::vector<FolderEntry>, int> read_entries(int dir) {
  const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::unexpected(errno);
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(own));
  if (!listing) {
    const int error = errno;
    ::close(own);
    return std::unexpected(error);
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
    entries.push_back({std::string(name), info.st_mode & S_IFMT});
  }
  if (errno != 0) return std::unexpected(errno);
  return entries;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `folder` without a trailing separator.
fs::path folder_path(const fs::path& folder) { return folder.has_filename() ? folder : folder.parent_path(); }

// The folder itself first, then each one above it up to "/".
std::vector<fs::path> self_and_above(const fs::path& folder) {
  std::vector<fs::path> chain;
  for (fs::path at = folder_path(folder);; at = at.parent_path()) {
    chain.push_back(at);
    if (at.empty() || at == at.root_path()) break;
  }
  return chain;
}

enum class Relation { None, Is, Holds };

Relation relation_to(const struct stat& folder, const fs::path& guarded) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(guarded, error);
  for (const fs::path& form : {guarded.lexically_normal(), error ? guarded.lexically_normal() : resolved}) {
    const std::vector<fs::path> chain = self_and_above(form);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      struct stat info {};
      if (::stat(chain[i].c_str(), &info) == 0 && same_file(info, folder)) return i == 0 ? Relation::Is : Relation::Holds;
    }
  }
  return Relation::None;
}

std::expected<void, SetupError> check_guarded(const PurgeTarget& target, const struct stat& folder) {
  for (const ProtectedFolder& guarded : target.protected_folders) {
    switch (relation_to(folder, guarded.path)) {
      case Relation::Is:
        return std::unexpected(refused(target.folder, "it is " + guarded.label));
      case Relation::Holds:
        return std::unexpected(refused(target.folder, fmt::format("it holds {} {}", guarded.label, path_text(guarded.path))));
      case Relation::None:
        break;
    }
  }
  return {};
}

// The log, or what an interrupted purge left.
bool marks_data_folder(const FolderEntry& entry) {
  if (entry.name == kLogName) return entry.type == S_IFREG;
  return entry.type == S_IFDIR && entry.name.starts_with(kPurgeFolderPrefix) && is_zanvel_entry(entry.name);
}

struct OpenedTarget {
  UniqueFd folder;
  std::vector<FolderEntry> entries;
};

// The checked folder, open without following a link; none when it does not exist.
std::expected<std::optional<OpenedTarget>, SetupError> open_target(const PurgeTarget& target) {
  if (!target.folder.is_absolute()) return std::unexpected(refused(target.folder, "it is not an absolute path"));
  // A trailing separator would have a link followed.
  const fs::path path = folder_path(target.folder);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(purge_failed(errno, "nothing was removed"));
  }
  if (S_ISLNK(info.st_mode)) return std::unexpected(refused(target.folder, "it is a link"));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(refused(target.folder, "it is not a folder"));
  // Opened without following a link, in case one took the folder's place since.
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid() || ::fstat(folder.get(), &info) != 0) return std::unexpected(purge_failed(errno, "nothing was removed"));
  if (auto checked = check_guarded(target, info); !checked) return std::unexpected(checked.error());
  auto entries = read_entries(folder.get());
  if (!entries) return std::unexpected(purge_failed(entries.error(), "nothing was removed"));
  if (!target.default_place && std::ranges::none_of(*entries, marks_data_folder)) {
    return std::unexpected(refused(target.folder, fmt::format("it holds no {}, so it is not Zanvel's data folder", kLogName)));
  }
  return OpenedTarget{std::move(folder), std::move(*entries)};
}

constexpr int kPurgeFolderNumbers = 1000;

// A new purge folder in `dir`: its name.
std::expected<std::string, int> make_purge_folder(int dir, const PurgeCalls& calls) {
  for (int number = 1; number <= kPurgeFolderNumbers; ++number) {
    std::string name = std::string(kPurgeFolderPrefix) + std::to_string(number);
    if (calls.make_folder(dir, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Removes everything in the open folder `dir`, a link as the link alone.
std::expected<void, int> empty_folder(int dir, const PurgeCalls& calls) {
  auto entries = read_entries(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const FolderEntry& entry : *entries) {
    if (entry.type == S_IFDIR) {
      UniqueFd inner(::openat(dir, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner.valid()) return std::unexpected(errno);
      if (auto emptied = empty_folder(inner.get(), calls); !emptied) return emptied;
    }
    if (calls.remove(dir, entry.name.c_str(), entry.type == S_IFDIR ? AT_REMOVEDIR : 0) != 0) return std::unexpected(errno);
  }
  return {};
}

// Moves each of `names` from `dir` into its purge folder `bin`; after a failed move the moved
// ones go back.
std::expected<void, SetupError> move_into(int dir, const fs::path& folder, const std::string& bin,
                                          const std::vector<std::string>& names, const PurgeCalls& calls) {
  for (std::size_t moved = 0; moved < names.size(); ++moved) {
    const std::string inside = bin + "/" + names[moved];
    if (calls.rename(dir, names[moved].c_str(), dir, inside.c_str()) == 0) continue;
    const int error = errno;
    bool all_back = true;
    for (std::size_t back = 0; back < moved; ++back) {
      const std::string from = bin + "/" + names[back];
      all_back = calls.rename(dir, from.c_str(), dir, names[back].c_str()) == 0 && all_back;
    }
    if (!all_back) return std::unexpected(purge_failed(error, "some of Zanvel's files are in " + path_text(folder / bin)));
    calls.remove(dir, bin.c_str(), AT_REMOVEDIR);
    return std::unexpected(purge_failed(error, "nothing was removed"));
  }
  return {};
}

std::expected<void, SetupError> remove_purge_folder(int dir, const std::string& bin, const fs::path& folder,
                                                    const PurgeCalls& calls) {
  const std::string what_stays = "the rest of Zanvel's files is in " + path_text(folder / bin);
  UniqueFd inner(::openat(dir, bin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner.valid()) return std::unexpected(purge_failed(errno, what_stays));
  if (auto emptied = empty_folder(inner.get(), calls); !emptied) return std::unexpected(purge_failed(emptied.error(), what_stays));
  if (calls.remove(dir, bin.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(purge_failed(errno, what_stays));
  return {};
}

}  // namespace

std::optional<PurgeTarget> purge_target(const InstallPaths& paths) {
  if (!paths.data_dir) return std::nullopt;
  PurgeTarget target;
  target.folder = *paths.data_dir;
  target.default_place = paths.data_dir->lexically_normal() == (paths.data_home / "Zanvel").lexically_normal();
  target.protected_folders = {
      {paths.home, "the home folder"},
      {paths.data_home, "the XDG data folder"},
      {paths.home / ".local/share", "the XDG data folder"},
      {paths.config_home, "the XDG config folder"},
      {paths.home / ".config", "the XDG config folder"},
      {paths.state_home, "the XDG state folder"},
      {paths.home / ".local/state", "the XDG state folder"},
      {paths.cache_home, "the XDG cache folder"},
      {paths.home / ".cache", "the XDG cache folder"},
  };
  return target;
}

std::expected<void, SetupError> check_purge(const PurgeTarget& target) {
  auto opened = open_target(target);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

std::expected<PurgeResult, SetupError> purge_data(const PurgeTarget& target, const PurgeCalls& calls) {
  PurgeResult result{target.folder, {}};
  auto opened = open_target(target);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return result;
  const int dir = (*opened)->folder.get();
  std::vector<std::string> own;
  for (FolderEntry& entry : (*opened)->entries) {
    (is_zanvel_entry(entry.name) ? own : result.kept).push_back(std::move(entry.name));
  }
  std::ranges::sort(result.kept);
  if (!own.empty()) {
    auto bin = make_purge_folder(dir, calls);
    if (!bin) return std::unexpected(purge_failed(bin.error(), "nothing was removed"));
    if (auto moved = move_into(dir, target.folder, *bin, own, calls); !moved) return std::unexpected(moved.error());
    if (auto removed = remove_purge_folder(dir, *bin, target.folder, calls); !removed) return std::unexpected(removed.error());
  }
  if (result.kept.empty() && calls.remove(AT_FDCWD, folder_path(target.folder).c_str(), AT_REMOVEDIR) != 0) {
    return std::unexpected(purge_failed(errno, fmt::format("the folder {} is left empty", path_text(target.folder))));
  }
  return result;
}

}  // namespace zanvel::installer
