// The recent end of the log as it goes into a public issue: the last 32 KiB, every secret and
// e-mail address in that whole window redacted first, then the last 40 lines and at most 4000
// characters of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zanvel::issue {

inline constexpr std::size_t kLogWindowBytes = 32768;
inline constexpr std::size_t kTailLines = 40;
inline constexpr std::size_t kTailChars = 4000;

// Bearer tokens become "Bearer [REDACTED]"; then the secret patterns, the values of credential
// pairs and e-mail addresses are replaced.
std::string redact_log(std::string_view text);

// The cut of an already redacted window: its last lines and characters.
std::string cut_tail(std::string_view window);

// The tail of the log file; empty when it is missing, unreadable or empty.
std::string log_tail(const std::filesystem::path& log);

}  // namespace zanvel::issue
