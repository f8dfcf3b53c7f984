// The word folding and tokens that the note cache and the search share, and the title case of
// names made from file names. Pure functions over UTF-8; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zanvel::memory::text {

// Canonical decomposition (NFD), combining marks of the five combining blocks dropped, then the
// full Unicode lower case. Invalid UTF-8 becomes U+FFFD.
std::string fold(std::string_view text);

// The folded text split at every character that is neither ASCII alphanumeric nor Alphabetic or
// Numeric; the non-empty pieces in order.
std::vector<std::string> split_words(std::string_view text);

// The pieces of split_words of at least 2 characters, in order, repeats kept.
std::vector<std::string> tokenize(std::string_view text);

// The first character in full upper case followed by the rest in lower case.
std::string capitalize(std::string_view word);

}  // namespace zanvel::memory::text
