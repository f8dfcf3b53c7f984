// Appends compact JSON text to a growing buffer: strings, numbers and whole values. The
// building blocks of write_compact and of typed record writing. Pure functions; thread-safe.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::json {

// Quoted, escaping only `"`, `\` and controls below 0x20; invalid UTF-8 becomes U+FFFD.
void append_string(std::string& out, std::string_view text);

// Shortest text that reads back; a whole number keeps ".0"; NaN and infinities as null.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);

template <std::integral Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_value(std::string& out, const nlohmann::ordered_json& value);
void append_value(std::string& out, const nlohmann::json& value);

}  // namespace zanvel::json
