// Small text helpers over UTF-8: trimming by the Unicode White_Space property and ASCII
// lower-casing. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::util {

// `text` without Unicode white space (U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end.
std::string_view trim_whitespace(std::string_view text);

// `text` with A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zanvel::util
