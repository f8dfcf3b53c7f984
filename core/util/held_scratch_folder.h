// A scratch folder that holds an flock on its ".lock" file while it lives, so that the folders
// of killed processes can be told from those in use, and the sweep that removes the former.
// Movable, not copyable; one owner, not for sharing between threads. The sweep is safe from any
// thread and any process.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>

#include "core/util/io_error.h"
#include "core/util/scratch_folder.h"
#include "core/util/unique_fd.h"

namespace zanvel::util {

class HeldScratchFolder {
 public:
  // ScratchFolder::create, then the lock taken.
  static std::expected<HeldScratchFolder, IoError> create(const std::filesystem::path& parent,
                                                          std::string_view prefix = ".tmp");

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return folder_ / child; }

 private:
  HeldScratchFolder(UniqueFd lock, ScratchFolder folder) : lock_(std::move(lock)), folder_(std::move(folder)) {}

  UniqueFd lock_;         // released after the folder is gone
  ScratchFolder folder_;
};

// Removes the "<prefix>XXXXXX" folders of `parent` that no live holder locks: those whose lock
// is free, and those without a lock file that are older than a few seconds (their maker may not
// have taken it yet). Gives how many went.
std::size_t remove_stale_scratch_folders(const std::filesystem::path& parent, std::string_view prefix = ".tmp");

}  // namespace zanvel::util
