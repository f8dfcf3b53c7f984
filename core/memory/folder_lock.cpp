#include "core/memory/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace zanvel::memory {
namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

}  // namespace

std::expected<FolderLock, std::string> FolderLock::take(const std::filesystem::path& folder, FolderAccess access,
                                                        std::chrono::milliseconds limit) {
  util::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected("cannot open " + folder.string() + ": " + std::strerror(errno));
  const int operation = (access == FolderAccess::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return std::unexpected("cannot lock " + folder.string() + ": " + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected("timed out waiting for the lock of " + folder.string());
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  return FolderLock(std::move(fd));
}

}  // namespace zanvel::memory
