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

// zanvel-<version>-linux-<arch>/bin/zanvel with `program`, and each icon size given.
std::expected<std::string, UpdateError> linux_release_archive(const std::string& version, const std::string& arch,
                                                              const std::string& program,
                                                              const std::vector<std::string>& icon_sizes = {});

}  // namespace zanvel::updater
