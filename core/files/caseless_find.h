// Finds a lower-cased query in ASCII text regardless of the text's case, sixteen bytes at a time:
// on ASCII text this gives the same positions as searching the text's full lower case, without
// making that copy. Read-only after construction; safe to share between threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanvel::files {

class AsciiCaselessFinder {
 public:
  // `lowered_query` must already be lower case (as to_lower gives it) and not empty.
  explicit AsciiCaselessFinder(std::string lowered_query);

  // The first position at or after `from` where `ascii_text`, with its ASCII capitals lowered,
  // holds the query; npos when there is none. A query with non-ASCII bytes is never found.
  std::size_t find(std::string_view ascii_text, std::size_t from) const;

 private:
  bool matches_at(const char* at) const;

  std::string query_;
  bool ascii_query_ = true;
};

// The position of the first byte of `text` at or after `from` that is not ASCII, or npos.
std::size_t find_non_ascii(std::string_view text, std::size_t from);

}  // namespace zanvel::files
