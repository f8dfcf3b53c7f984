// What counts as a web address in a browser's address entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::platform::atspi {

inline constexpr int kTextReadLimit = 12000;

// The value trimmed when it holds no blank and starts with a scheme or has a dot; else none.
std::optional<std::string> address_of(std::string_view value);

}  // namespace zanvel::platform::atspi
