#include "setup/purge_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "core/util/read_file.h"
#include "core/util/unique_fd.h"
#include "core/util/utf8.h"
#include "setup/data_folder_names.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using util::UniqueFd;

const std::string kMarkName(kPurgeMarkName);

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

UniqueFd open_folder_at(int dir, const std::string& name) {
  return UniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder `folder` names by its text: "." dropped, ".." taking off the name before it, no
// trailing separator (which would have a link followed).
fs::path named_by_text(const fs::path& folder) {
  const fs::path normal = folder.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// Each ".." of the absolute `folder` has to step back over a folder of its own: after a link, or
// a name that is not there, the system would reach another folder than the text names.
std::expected<void, SetupError> check_parent_steps(const fs::path& folder) {
  fs::path at = folder.root_path();
  for (const fs::path& part : folder.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      at /= part;
      continue;
    }
    if (!at.has_filename()) continue;
    struct stat info {};
    const bool found = ::lstat(at.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      const std::string what = found && S_ISLNK(info.st_mode) ? "a link" : "which is not a folder";
      return std::unexpected(refused(folder, fmt::format("\"..\" in it steps back over {}, {}", path_text(at), what)));
    }
    at = at.parent_path();
  }
  return {};
}

// The folder itself first, then each one above it up to "/".
std::vector<fs::path> self_and_above(const fs::path& folder) {
  std::vector<fs::path> chain;
  for (fs::path at = named_by_text(folder);; at = at.parent_path()) {
    chain.push_back(at);
    if (at.empty() || at == at.root_path()) break;
  }
  return chain;
}

enum class Relation { None, Is, Holds };

Relation relation_to(const struct stat& folder, const fs::path& guarded) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(guarded, error);
  for (const fs::path& form : {guarded, error ? guarded : resolved}) {
    const std::vector<fs::path> chain = self_and_above(form);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      struct stat info {};
      if (::stat(chain[i].c_str(), &info) == 0 && same_file(info, folder)) return i == 0 ? Relation::Is : Relation::Holds;
    }
  }
  return Relation::None;
}

std::expected<void, SetupError> check_guarded(const fs::path& path, const std::vector<ProtectedFolder>& guarded_folders,
                                              const struct stat& folder) {
  for (const ProtectedFolder& guarded : guarded_folders) {
    switch (relation_to(folder, guarded.path)) {
      case Relation::Is:
        return std::unexpected(refused(path, "it is " + guarded.label));
      case Relation::Holds:
        return std::unexpected(refused(path, fmt::format("it holds {} {}", guarded.label, path_text(guarded.path))));
      case Relation::None:
        break;
    }
  }
  return {};
}

// Whether the entry of `dir` is a purge folder that carries its mark.
bool is_marked_purge_folder(int dir, const FolderEntry& entry) {
  if (entry.type != S_IFDIR || !is_purge_folder_name(entry.name)) return false;
  const UniqueFd folder = open_folder_at(dir, entry.name);
  if (!folder.valid()) return false;
  const UniqueFd mark(::openat(folder.get(), kMarkName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!mark.valid() || ::fstat(mark.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<std::size_t>(info.st_size) != kPurgeMarkText.size()) return false;
  const auto text = util::read_to_end(mark.get(), kPurgeMarkText.size());
  return text && *text == kPurgeMarkText;
}

// The log, or the marked purge folder of an interrupted purge.
bool marks_data_folder(int dir, const FolderEntry& entry) {
  if (entry.name == kLogName) return entry.type == S_IFREG;
  return is_marked_purge_folder(dir, entry);
}

struct OpenedTarget {
  fs::path path;  // as named by its text
  UniqueFd folder;
  std::vector<FolderEntry> entries;
};

// The checked folder, open without following a link; none when it does not exist.
std::expected<std::optional<OpenedTarget>, SetupError> open_target(const PurgeTarget& target) {
  if (!target.folder.is_absolute()) return std::unexpected(refused(target.folder, "it is not an absolute path"));
  if (auto stepped = check_parent_steps(target.folder); !stepped) return std::unexpected(stepped.error());
  const fs::path path = named_by_text(target.folder);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(purge_failed(errno, "nothing was removed"));
  }
  if (S_ISLNK(info.st_mode)) return std::unexpected(refused(path, "it is a link"));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(refused(path, "it is not a folder"));
  // Opened without following a link, in case one took the folder's place since.
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid() || ::fstat(folder.get(), &info) != 0) return std::unexpected(purge_failed(errno, "nothing was removed"));
  if (auto checked = check_guarded(path, target.protected_folders, info); !checked) return std::unexpected(checked.error());
  auto entries = read_entries(folder.get());
  if (!entries) return std::unexpected(purge_failed(entries.error(), "nothing was removed"));
  const auto marks = [&folder](const FolderEntry& entry) { return marks_data_folder(folder.get(), entry); };
  if (!target.default_place && std::ranges::none_of(*entries, marks)) {
    return std::unexpected(refused(path, fmt::format("it holds no {}, so it is not Zanvel's data folder", kLogName)));
  }
  return OpenedTarget{path, std::move(folder), std::move(*entries)};
}

constexpr int kPurgeFolderNumbers = 1000;

// A new purge folder in `dir`, marked before it is used: its name.
std::expected<std::string, int> make_purge_folder(int dir, const PurgeCalls& calls) {
  for (int number = 1; number <= kPurgeFolderNumbers; ++number) {
    std::string name = std::string(kPurgeFolderPrefix) + std::to_string(number);
    if (calls.make_folder(dir, name.c_str(), 0700) != 0) {
      if (errno != EEXIST) return std::unexpected(errno);
      continue;
    }
    if (calls.write_new_file(dir, (name + "/" + kMarkName).c_str(), kPurgeMarkText) == 0) return name;
    const int error = errno;
    calls.remove(dir, name.c_str(), AT_REMOVEDIR);
    return std::unexpected(error);
  }
  return std::unexpected(EEXIST);
}

std::expected<void, int> empty_folder(int dir, const PurgeCalls& calls);

// Removes the entry of `dir` with everything in it, a link as the link alone.
std::expected<void, int> remove_entry(int dir, const FolderEntry& entry, const PurgeCalls& calls) {
  if (entry.type == S_IFDIR) {
    const UniqueFd inner = open_folder_at(dir, entry.name);
    if (!inner.valid()) return std::unexpected(errno);
    if (auto emptied = empty_folder(inner.get(), calls); !emptied) return emptied;
  }
  if (calls.remove(dir, entry.name.c_str(), entry.type == S_IFDIR ? AT_REMOVEDIR : 0) != 0) return std::unexpected(errno);
  return {};
}

// Removes everything in the open folder `dir`, a link as the link alone.
std::expected<void, int> empty_folder(int dir, const PurgeCalls& calls) {
  auto entries = read_entries(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const FolderEntry& entry : *entries) {
    if (auto removed = remove_entry(dir, entry, calls); !removed) return removed;
  }
  return {};
}

// Moves each of `names` from `dir` into its purge folder `bin`; after a failed move the moved
// ones go back and so does the purge folder.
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
    calls.remove(dir, (bin + "/" + kMarkName).c_str(), 0);
    calls.remove(dir, bin.c_str(), AT_REMOVEDIR);
    return std::unexpected(purge_failed(error, "nothing was removed"));
  }
  return {};
}

// Takes from the purge folder `bin` of `dir` the entries with Zanvel's names, then its mark and,
// when nothing else is left in it, the folder. Whether the folder went.
std::expected<bool, SetupError> clear_purge_folder(int dir, const std::string& bin, const fs::path& folder,
                                                   const PurgeCalls& calls) {
  const auto failed = [&](int error) {
    return std::unexpected(purge_failed(error, "the rest of Zanvel's files is in " + path_text(folder / bin)));
  };
  const UniqueFd inner = open_folder_at(dir, bin);
  if (!inner.valid()) return failed(errno);
  auto entries = read_entries(inner.get());
  if (!entries) return failed(entries.error());
  bool holds_others = false;
  for (const FolderEntry& entry : *entries) {
    if (entry.name == kMarkName) continue;
    if (!is_zanvel_entry(entry.name)) {
      holds_others = true;
      continue;
    }
    if (auto removed = remove_entry(inner.get(), entry, calls); !removed) return failed(removed.error());
  }
  if (calls.remove(inner.get(), kMarkName.c_str(), 0) != 0) return failed(errno);
  if (holds_others) return false;
  if (calls.remove(dir, bin.c_str(), AT_REMOVEDIR) == 0) return true;
  const int error = errno;
  // Marked again, for the next purge to finish.
  calls.write_new_file(inner.get(), kMarkName.c_str(), kPurgeMarkText);
  return failed(error);
}

}  // namespace

int write_new_file_at(int dir, const char* name, std::string_view text) {
  const UniqueFd file(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return -1;
  while (!text.empty()) {
    const ssize_t written = ::write(file.get(), text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      ::unlinkat(dir, name, 0);
      errno = error;
      return -1;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::optional<PurgeTarget> purge_target(const InstallPaths& paths) {
  if (!paths.data_dir) return std::nullopt;
  PurgeTarget target;
  target.folder = *paths.data_dir;
  target.default_place = named_by_text(*paths.data_dir) == named_by_text(paths.data_home / "Zanvel");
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
  auto opened = open_target(target);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return PurgeResult{named_by_text(target.folder), PurgeOutcome::NoFolder, {}};
  const OpenedTarget& at = **opened;
  const int dir = at.folder.get();
  PurgeResult result{at.path, PurgeOutcome::NothingTaken, {}};
  std::vector<std::string> own;
  std::vector<std::string> bins;
  for (const FolderEntry& entry : at.entries) {
    if (is_zanvel_entry(entry.name)) {
      own.push_back(entry.name);
    } else if (is_marked_purge_folder(dir, entry)) {
      bins.push_back(entry.name);
    } else {
      result.kept.push_back(entry.name);
    }
  }
  if (!own.empty()) {
    auto bin = make_purge_folder(dir, calls);
    if (!bin) return std::unexpected(purge_failed(bin.error(), "nothing was removed"));
    if (auto moved = move_into(dir, at.path, *bin, own, calls); !moved) return std::unexpected(moved.error());
    bins.insert(bins.begin(), *bin);
  }
  for (const std::string& bin : bins) {
    auto cleared = clear_purge_folder(dir, bin, at.path, calls);
    if (!cleared) return std::unexpected(cleared.error());
    if (!*cleared) result.kept.push_back(bin);
  }
  std::ranges::sort(result.kept);
  if (!bins.empty()) result.outcome = PurgeOutcome::EntriesTaken;
  if (!result.kept.empty()) return result;
  if (calls.remove(AT_FDCWD, at.path.c_str(), AT_REMOVEDIR) != 0) {
    return std::unexpected(purge_failed(errno, fmt::format("the folder {} is left empty", path_text(at.path))));
  }
  result.outcome = PurgeOutcome::FolderRemoved;
  return result;
}

}  // namespace zanvel::installer
