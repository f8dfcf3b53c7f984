// The read-only home-folder file tools list_files and read_file. Each is a blocking function
// that answers the model with one JSON object ({"error": text} on failure) and keeps no state;
// run them on a blocking worker thread, several at a time if needed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/files/home_guard.h"

namespace zanvel::files {

inline constexpr std::size_t kMaxListedEntries = 400;
inline constexpr std::size_t kListDepth = 3;
inline constexpr std::size_t kReadWindowChars = 15'000;

// list_files: the folder's entries three levels deep, at most 400.
nlohmann::json list_folder(std::string_view path);
nlohmann::json list_folder_in(const HomeGuard& guard, std::string_view path);

// read_file: a window of about 15,000 characters of lines from `from_line` (1-based; 0 for the
// start), secrets redacted.
nlohmann::json read_text_file(std::string_view path, std::uint64_t from_line);
nlohmann::json read_text_file_in(const HomeGuard& guard, std::string_view path,
                                 std::uint64_t from_line);

}  // namespace zanvel::files
