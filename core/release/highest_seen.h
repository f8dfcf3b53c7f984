// A number that never goes down, kept in a small owner-only JSON state file ({"<key>": n}): the
// highest version of a signed document this machine has accepted, so that an older one signed
// earlier is refused when it is offered again. Blocking file work; two writers of one file must
// not run at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "core/util/io_error.h"

namespace zanvel::release {

// The number under `key`; 0 when there is no file yet. A file that does not parse, or holds no
// whole number under `key`, is kept aside under a ".bad-" name (logged for `module`) and counts
// as none; one that cannot be read is an error.
std::expected<std::uint64_t, util::IoError> read_highest_seen(std::string_view module, const std::filesystem::path& file,
                                                              std::string_view key);

// Writes {"<key>": value} over the file, owner-only.
std::expected<void, util::IoError> record_highest_seen(const std::filesystem::path& file, std::string_view key,
                                                       std::uint64_t value);

}  // namespace zanvel::release
