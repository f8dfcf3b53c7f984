// The process-wide log: one line per call, stamped with the local time of day, written to
// standard error and to zanvel.log in the home folder. Never fails towards callers. Safe to call
// from any thread; lines from different threads never interleave.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zanvel::log {

// Installs the log file of `home` unless the log state exists already (then the newly opened
// file is closed again and the first state stays).
void init(const std::filesystem::path& home);

// (home / "zanvel.log", the file opened for appending, created owner-only when missing). The file
// part is none when it cannot be opened. The caller owns the descriptor.
std::pair<std::filesystem::path, std::optional<int>> open_file(const std::filesystem::path& home);

// Writes "HH:MM:SS.mmm text\n" to both sinks. The first call of a process that did not call
// init resolves the home folder itself; without one it logs to standard error only.
void write_line(std::string_view text);

// `text` with every ASCII control character written as \n, \r, \t or \xHH, and a backslash
// doubled, so that outside text can neither break nor forge a log line.
std::string escape_controls(std::string_view text);

// "HH:MM:SS.mmm" of `when` in local time, the milliseconds cut (not rounded).
std::string format_time_of_day(std::chrono::system_clock::time_point when);

// The whole line for `text` stamped with `when`; line breaks and other control characters of the
// text (a tab excepted) are written as \n, \r or \xHH, so that one call is always one line.
std::string format_line(std::chrono::system_clock::time_point when, std::string_view text);

}  // namespace zanvel::log
