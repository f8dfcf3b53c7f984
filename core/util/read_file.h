// Whole-file reads: the one way the stores and tools load a file at once. Safe to call from any
// thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/util/io_error.h"

namespace zanvel::util {

// The file's bytes, or none when it does not exist. Any other failure (no permission, a folder
// in its place, an I/O error) is an error of step Read naming the path.
std::expected<std::optional<std::string>, IoError> read_file_if_present(const std::filesystem::path& path);

// The same, with a missing file as an error too.
std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

// The bytes of an open descriptor from its position to its end, read into a buffer of `expected`
// bytes first (the size the caller knows of, 0 for none); bytes added meanwhile are read on. An
// error is the system's error number.
std::expected<std::string, int> read_to_end(int fd, std::size_t expected);

}  // namespace zanvel::util

namespace zanvel::util::testing {

// For tests: the next open of `path` by the reads above fails with the system error `error`
// (EIO, EMFILE...), as a disk or a full descriptor table would make it; later opens succeed.
// One path at a time: a second call replaces the first.
void fail_next_open(const std::filesystem::path& path, int error);

}  // namespace zanvel::util::testing
