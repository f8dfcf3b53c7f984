// UTF-8 checks and repair for text that comes from the system (environment values, paths).
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::util {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zanvel::util
