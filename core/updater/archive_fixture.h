// Self-test support: release archives as the release pipeline builds them, a GNU tar stream in
// one gzip member. Pure; safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/updater/update_error.h"

namespace zanvel::updater {

struct ArchiveMember {
  enum class Kind { File, Directory, Symlink, HardLink, Fifo };
  std::string path;
  Kind kind = Kind::File;
  std::string data;  // file contents, or the link target
  unsigned mode = 0644;
};

// The tar.gz bytes of `members` in order.
std::expected<std::string, UpdateError> release_archive(const std::vector<ArchiveMember>& members);

// The release archive of the self-tests: under `root`, bin/zanvel holding `payload`, a menu
// entry and four icons; regular files only, modification times 0, deflate level 6.
std::expected<std::string, UpdateError> build_linux_archive(const std::string& root, const std::string& payload);

}  // namespace zanvel::updater
