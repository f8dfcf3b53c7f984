// The log's line for a tool's result: the tool, its status and the result's size, never its
// content (results carry screen text, memory notes and replies).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::agent {

// "tool result: <name> status=<status> <n> bytes" and, with `took`, " (<ms> ms)".
std::string tool_result_line(std::string_view name, const nlohmann::json& result,
                             std::optional<std::chrono::milliseconds> took = std::nullopt);

}  // namespace zanvel::agent
