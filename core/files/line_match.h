// Finds the lines of a file's text that contain a query when both are lower-cased (full Unicode
// lower case): ASCII stretches are searched in place, and only lines with other characters are
// lowered first. Read-only after construction; one matcher may serve many threads.
#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/caseless_find.h"

namespace zanvel::files {

struct MatchedLine {
  std::size_t number;     // 1-based
  std::string_view line;  // as read, without its line feed
};

class LineMatcher {
 public:
  // `lowered_query` is the query's full lower case; it must not be empty nor hold a line feed.
  explicit LineMatcher(std::string lowered_query);

  // The first `max_lines` lines of `text` (split at line feeds) that contain the query, in
  // order; none when `stop` was requested before the text was searched to the end.
  std::optional<std::vector<MatchedLine>> find(std::string_view text, std::size_t max_lines,
                                               const std::stop_token& stop) const;

 private:
  std::string query_;
  AsciiCaselessFinder ascii_finder_;
};

}  // namespace zanvel::files
