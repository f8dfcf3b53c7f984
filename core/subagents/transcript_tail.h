// Reads the last user and assistant turns of a coding agent's JSON Lines transcript: a window
// at the end of the file, widened only when it holds too few messages. Blocking file work that
// shares nothing; safe from any thread (run it on the blocking pool).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::subagents {

// Up to `count` {"role","text"} messages, oldest first; empty on any error. Only a regular file
// of the current user is read, and opening never waits on a FIFO.
std::vector<nlohmann::json> read_transcript_tail(const std::string& path, std::size_t count);

// One transcript line as a message, or none.
std::optional<nlohmann::json> transcript_message(std::string_view line);

// One element of a "content" array as text, or none.
std::optional<std::string> transcript_part_text(const nlohmann::json& part);

}  // namespace zanvel::subagents
