#include "core/files/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace zanvel::files {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

EntryKind kind_from_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

bool kind_of(int dir_fd, const dirent& entry, EntryKind& kind) {
  switch (entry.d_type) {
    case DT_DIR:
      kind = EntryKind::Folder;
      return true;
    case DT_LNK:
      kind = EntryKind::Symlink;
      return true;
    case DT_REG:
      kind = EntryKind::File;
      return true;
    case DT_UNKNOWN:
      break;
    default:
      kind = EntryKind::Other;
      return true;
  }
  struct stat info {};
  if (fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  kind = kind_from_mode(info.st_mode);
  return true;
}

class Walker {
 public:
  Walker(std::size_t max_depth, const std::function<WalkStep(const WalkEntry&)>& visit)
      : max_depth_(max_depth), visit_(visit) {}

  // False when the visitor stopped the walk.
  bool walk(std::string& full, std::string& relative, std::size_t depth) {
    const int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    DirHandle dir(fdopendir(fd));
    if (!dir) {
      close(fd);
      return true;
    }
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind{};
      if (!kind_of(dirfd(dir.get()), *entry, kind)) continue;
      const std::size_t full_size = full.size();
      const std::size_t relative_size = relative.size();
      full += '/';
      full += name;
      if (!relative.empty()) relative += '/';
      relative += name;
      const WalkStep step = visit_(WalkEntry{full, relative, name, kind, depth});
      bool go_on = step != WalkStep::Stop;
      if (step == WalkStep::Enter && kind == EntryKind::Folder && depth < max_depth_) {
        go_on = walk(full, relative, depth + 1);
      }
      full.resize(full_size);
      relative.resize(relative_size);
      if (!go_on) return false;
    }
    return true;
  }

 private:
  std::size_t max_depth_;
  const std::function<WalkStep(const WalkEntry&)>& visit_;
};

}  // namespace

bool walk_tree(const std::string& root, std::size_t max_depth,
               const std::function<WalkStep(const WalkEntry&)>& visit) {
  std::string full = root;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  std::string relative;
  Walker walker(max_depth, visit);
  return walker.walk(full, relative, 1);
}

}  // namespace zanvel::files
