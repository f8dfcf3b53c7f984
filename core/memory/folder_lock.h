// The lock between processes that share one memory folder: flock on a descriptor of the folder
// itself, exclusive around changes and commits, shared around note loads. Taken after the
// store's own mutexes and released at the end of the scope. Safe from any thread; each lock owns
// its descriptor.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "core/util/unique_fd.h"

namespace zanvel::memory {

// `None`: a read of a file that is only ever replaced whole (core.md), which needs no lock.
enum class FolderAccess { None, Shared, Exclusive };

// How long an operation waits for another process before it fails like a failed write.
inline constexpr std::chrono::seconds kFolderLockLimit{10};

class FolderLock {
 public:
  // Waits up to `limit`; the error text says why the lock was not taken.
  static std::expected<FolderLock, std::string> take(const std::filesystem::path& folder, FolderAccess access,
                                                     std::chrono::milliseconds limit = kFolderLockLimit);

 private:
  explicit FolderLock(util::UniqueFd fd) : fd_(std::move(fd)) {}
  util::UniqueFd fd_;  // closing it releases the lock
};

}  // namespace zanvel::memory
