// The short present-participle label of a tool call ("Checking memory", "Reading notes.md") and
// the uniform answer every tool result is turned into before the model sees it. Pure functions;
// safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::tools {

inline constexpr std::size_t kLabelArgumentChars = 40;
inline constexpr std::size_t kAnswerLimitBytes = 20000;
// The arguments part of a tool log line is cut to this many characters.
inline constexpr std::size_t kLoggedArgumentChars = 200;

// The label of the call; a name the table does not know is its own label.
std::string tool_label(std::string_view name, const nlohmann::json& args);

// The first 40 characters of the string argument `key`, or "" when it is missing or no string.
std::string string_argument(const nlohmann::json& args, std::string_view key);

// "{source}: {name} {args}": the arguments as compact JSON with secrets redacted, cut to 200
// characters with "…" behind a cut. The "text" of type_text and write_text shows as its length.
std::string tool_log_line(std::string_view source, std::string_view name, const nlohmann::json& args);

// {"status": "ok"|"error", "message"?: ..., the result's other keys}, or the cut form
// {"message", "result_start", "status": "ok"} when its JSON text passes 20000 bytes.
nlohmann::json result_status(nlohmann::json result);

}  // namespace zanvel::tools
