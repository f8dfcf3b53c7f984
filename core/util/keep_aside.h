// Keeping a state file that did not read out of the way before anything replaces it (defaults,
// an empty store), so that the user's bytes survive and the log says where they went. A copy
// never replaces an existing file. Safe to call from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/io_error.h"

namespace zanvel::util {

// ".bad-" and the UTC time as YYYYMMDDTHHMMSSZ.
std::string bad_copy_suffix(std::chrono::system_clock::time_point when);

// Moves `file` to "<name>.bad-<timestamp>" beside it, with "-2", "-3"... after the stamp while
// that name is taken, and logs "<module>: <name> did not read (<reason>); kept as <copy name>".
// Only a regular file moves. A failed move is logged too and returned. `reason` must not hold
// the file's content.
std::expected<std::filesystem::path, IoError> keep_bad_file(std::string_view module,
                                                            const std::filesystem::path& file,
                                                            std::string_view reason);

// The same where the newest copy has a fixed name beside the file: an earlier copy of that name
// first moves to a timestamped name of its own, "<name>.bad-<timestamp>" as above.
std::expected<std::filesystem::path, IoError> keep_bad_file_as(std::string_view module,
                                                               const std::filesystem::path& file,
                                                               std::string_view copy_name,
                                                               std::string_view reason);

}  // namespace zanvel::util
