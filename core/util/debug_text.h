// The diagnostic ("debug") forms that error records print: quoted text and operating-system
// errors.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace zanvel::util {

// A text in double quotes with backslashes, quotes and control characters escaped.
std::string debug_quoted(std::string_view text);

// The diagnostic form of an operating-system error.
std::string debug_os_error(std::error_code error);

}  // namespace zanvel::util
