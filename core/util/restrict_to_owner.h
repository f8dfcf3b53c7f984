// Owner-only access for files and folders that hold private data: mode 0600 for a file, 0700
// for a folder. Safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>

#include "core/util/io_error.h"

namespace zanvel::util {

std::expected<void, IoError> restrict_to_owner(const std::filesystem::path& path);

// The same on an open descriptor, so that no byte is written before the mode is narrow.
std::expected<void, IoError> restrict_to_owner(int fd, const std::filesystem::path& path);

}  // namespace zanvel::util
