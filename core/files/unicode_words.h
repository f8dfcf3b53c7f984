// Words of a text as maximal runs of Unicode letters and numbers (ICU's Alphabetic property and
// the number categories), full-lower-cased. Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zanvel::files {

// True for a character that is alphabetic or a number (Nd, Nl or No).
bool is_alphanumeric(char32_t code_point);

// The lower-cased words of `text`: every character that is not alphanumeric separates words.
std::vector<std::string> lower_words(std::string_view text);

// The alphanumeric characters of `text` in order, each replaced by its full lower case (which
// may be more than one character); everything else dropped.
std::u32string lower_alphanumerics(std::string_view text);

}  // namespace zanvel::files
