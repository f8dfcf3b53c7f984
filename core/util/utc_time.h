// Reading RFC 3339 times written in UTC, as signed documents carry their expiry. Pure; safe from
// any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace zanvel::util {

// "YYYY-MM-DDTHH:MM:SS" with an optional fraction and "Z"; none for anything else.
std::optional<std::chrono::sys_seconds> parse_utc_time(std::string_view text);

}  // namespace zanvel::util
