// Texts of typed-record reading errors: what was found and what was wanted, in the reader's
// message forms ("invalid type: string \"a\", expected u8"). Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/cursor.h"

namespace zanvel::json {

std::string found_string(std::string_view text);
std::string found_number(const Number& number);
std::string found_boolean(bool value);
// A parsed value as an error names it: `string "a"`, "integer `5`", "map", "sequence", "null".
std::string found_value(const nlohmann::ordered_json& value);
std::string found_value(const nlohmann::json& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
// "unknown variant `x`, expected `a`", "... `a` or `b`", "... one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view value, std::span<const std::string_view> allowed);

// Reads the token at the cursor to name it and fails with "invalid type"; containers are named
// without being read. A token that does not read fails with its own error instead.
bool fail_invalid_type(TextCursor& cursor, std::string_view expected);

}  // namespace zanvel::json
