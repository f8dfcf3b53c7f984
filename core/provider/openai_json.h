// Small readers over generic JSON values shared by the request and reply translations: a member
// of a given kind or nothing, integers that fit 64 signed bits, compact text. Pure functions;
// safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::provider::json_access {

using Json = nlohmann::json;

// The member `key` of `value` when `value` is an object holding it, else nullptr.
const Json* member(const Json& value, std::string_view key);

// The member when it is of that kind, else nullptr.
const std::string* string_member(const Json& value, std::string_view key);
const Json* object_member(const Json& value, std::string_view key);
const Json* array_member(const Json& value, std::string_view key);

// The string member when it is not empty, else nullptr.
const std::string* nonempty_string_member(const Json& value, std::string_view key);

// True when the member is the boolean true.
bool is_true(const Json& value, std::string_view key);

// An integer value that fits a signed 64-bit number (never a floating-point one).
std::optional<std::int64_t> as_int64(const Json& value);

// Compact JSON text of `value`.
std::string compact(const Json& value);

// `counter` + 1, held at the largest value.
std::uint64_t saturating_increment(std::uint64_t counter);

}  // namespace zanvel::provider::json_access
