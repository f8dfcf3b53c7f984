// What tells one version of a file from another without reading it: its device, inode, size, and
// change and modify times (seconds and nanoseconds), as stat gives them.
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace zanvel::util {

using FileStamp = std::array<std::int64_t, 7>;

FileStamp file_stamp(const struct stat& info);

// True when the file's change and modify times lie more than `settle` in the past: a file system
// keeps those times to a clock tick, so a write made right after them could still share them.
bool stamp_settled(const struct stat& info, std::chrono::milliseconds settle);

}  // namespace zanvel::util
