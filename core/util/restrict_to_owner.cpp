#include "core/util/restrict_to_owner.h"

#include <cerrno>
#include <sys/stat.h>

namespace zanvel::util {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

mode_t owner_only_mode(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? kFolderMode : kFileMode;
}

std::unexpected<IoError> failure(const std::filesystem::path& path) {
  return std::unexpected(
      error_at_path(FileStep::Restrict, std::error_code(errno, std::system_category()), path));
}

}  // namespace

std::expected<void, IoError> restrict_to_owner(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failure(path);
  if (::chmod(path.c_str(), owner_only_mode(info)) != 0) return failure(path);
  return {};
}

std::expected<void, IoError> restrict_to_owner(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failure(path);
  if (::fchmod(fd, owner_only_mode(info)) != 0) return failure(path);
  return {};
}

}  // namespace zanvel::util
