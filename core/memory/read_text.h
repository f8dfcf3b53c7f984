// Whole-file reads for the memory's text files, where every failure counts as no file. Safe
// from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zanvel::memory {

// The file's bytes, or none when it is missing or cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& path);

}  // namespace zanvel::memory
