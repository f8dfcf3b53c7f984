// The match texts of one file for search_files: "{path}:{line}:{text}" for each of its first
// kMaxMatchesPerFile matching lines, cut to kMaxMatchChars characters and redacted. Stateless;
// safe from any thread, each bringing its own buffer.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/line_match.h"

namespace zanvel::files {

// None when `stop` was requested before the file was searched to its end. A file that cannot be
// read, is too large or is not text has no matches.
using FileMatches = std::optional<std::vector<std::string>>;

FileMatches search_file(const std::string& full_path, std::string_view relative_path,
                        const LineMatcher& matcher, std::string& buffer,
                        const std::stop_token& stop);

}  // namespace zanvel::files
