// Text helpers of the self-tests that report the tail of a long output: characters are UTF-8
// code points, so a cut never splits one. A text that is not valid UTF-8 is read with each
// ill-formed sequence as U+FFFD. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanvel::writer::selftest {

// The last `count` characters of `text` (all of them when it has fewer), last one first.
std::string reverse_chars(std::string_view text, std::size_t count);

// `text` with its characters in reverse order; reverse_string(reverse_chars(text, n)) is the
// last n characters of `text` in their order.
std::string reverse_string(std::string_view text);

}  // namespace zanvel::writer::selftest
