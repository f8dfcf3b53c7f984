// Whole-file reads for the memory's text files, telling a missing file from one that could not be
// read: a caller that would replace a file never takes the second for the first. Safe from any
// thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/memory/memory_error.h"

namespace zanvel::memory {

// The file's bytes, or none when it is missing. Any other failure (no permission, a folder in its
// place, an I/O error) is an I/O error naming the path.
std::expected<std::optional<std::string>, MemoryError> read_text(const std::filesystem::path& path);

}  // namespace zanvel::memory
