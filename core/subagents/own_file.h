// Reading the files that coding agents write (transcripts): only a regular file of the current
// user, opened without waiting on a FIFO. Blocking; safe from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/util/unique_fd.h"

namespace zanvel::subagents {

// The open file and its size in `size`; an empty descriptor for anything else.
util::UniqueFd open_own_regular_file(const std::string& path, off_t& size);
// The bytes from `offset` to the end.
std::optional<std::string> read_from(int fd, off_t offset);

}  // namespace zanvel::subagents
