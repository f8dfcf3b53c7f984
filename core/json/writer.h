// JSON text writers: compact for the wire, pretty (two spaces) for state files. Never throw:
// invalid UTF-8 is replaced and NaN or the infinities are written as null. Safe from any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zanvel::json {

// No white space; doubles in the shortest form that reads back, whole numbers keep ".0".
std::string write_compact(const nlohmann::ordered_json& value);
std::string write_compact(const nlohmann::json& value);

// Two spaces of indentation, one member per line, ": " after keys, no final line feed.
std::string write_pretty(const nlohmann::ordered_json& value);
std::string write_pretty(const nlohmann::json& value);

}  // namespace zanvel::json
