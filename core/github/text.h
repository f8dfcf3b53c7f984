// Small readers shared by the GitHub tools.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::github {

// The string under `key` of an object, trimmed; empty for anything else.
std::string arg_text(const nlohmann::json& arguments, std::string_view key);

// The first `limit` characters and "…" when the text has more, else the text.
std::string clip(std::string_view text, std::size_t limit);

// The string names of the object elements of "labels", in order.
std::vector<std::string> label_names(const nlohmann::json& item);

// The value under `key` of an object; none when absent or when `item` is no object.
const nlohmann::json* field(const nlohmann::json& item, std::string_view key);
// The value under each key in turn, through objects only; none when a step is missing.
const nlohmann::json* field_at(const nlohmann::json& item, std::initializer_list<std::string_view> keys);

// The value under `key` of an object, or `fallback` when absent (a null stays null).
nlohmann::json copied(const nlohmann::json& item, std::string_view key, nlohmann::json fallback);

// The value at a JSON pointer, or `fallback` when absent.
nlohmann::json copied_at(const nlohmann::json& item, const char* pointer, nlohmann::json fallback);

// An optional "+" then decimal digits that fit 64 bits.
std::optional<std::uint64_t> number_text(std::string_view text);

}  // namespace zanvel::github
