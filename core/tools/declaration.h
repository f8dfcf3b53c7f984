// The building blocks of tool declarations: one declared tool as the models receive it, the
// three ways to build one, the property builder and the platform word table. Pure functions
// over constant tables; safe to call from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::tools::declarations {

// One function declaration in the Gemini shape: "name", "description", optional "parameters"
// and, in the voice list only, "behavior". Keys come out in byte order.
using ToolDeclaration = nlohmann::json;

enum class HostPlatform : std::uint8_t { Mac = 0, PC = 1, Linux = 2 };

// The words of tool texts and the system prompt that differ between the platforms.
struct PlatformWords {
  std::string_view platform_word;
  std::string_view operating_system;
  std::string_view shell;
  std::string_view browsers_and;
  std::string_view browsers_or;
  std::string_view browsers_short;
  std::string_view undo_shortcut;
  std::string_view example_shortcuts;
  std::string_view projects_folder;
  std::string_view talk_key;
  std::string_view where_the_app_lives;
};

const PlatformWords& platform_words(HostPlatform platform);

// {"type": type_word, "description": description}.
nlohmann::json property_schema(std::string_view description, std::string_view type_word);

// One named property schema, in the order the tool lists it.
using Property = std::pair<std::string, nlohmann::json>;

// Without properties the declaration has no "parameters"; otherwise "parameters" holds the
// properties and "required" (an empty list when none are named).
ToolDeclaration declare_tool(std::string_view name, std::string_view description,
                             std::vector<Property> properties, std::vector<std::string> required);

// (argument name, type word) pairs, each a schema without description.
using TypedProperty = std::pair<std::string_view, std::string_view>;

// "parameters" is always present; "required" holds the given names or is empty.
ToolDeclaration declare_compact_tool(std::string_view name, std::string_view description,
                                     std::initializer_list<TypedProperty> typed_properties,
                                     std::vector<std::string> required);

// Helpers for declarations built key by key.
// {"type": "OBJECT", "properties": {...}} without "required".
nlohmann::json object_schema(std::vector<Property> properties);
// `schema` with "required" set to the names (an empty list when none are given).
nlohmann::json with_required(nlohmann::json schema, std::vector<std::string> required);
// {"type": "ARRAY", "items": {"type": "STRING"}, "description": description}.
nlohmann::json string_array_schema(std::string_view description);
// {"name", "description", "parameters"}.
ToolDeclaration declare_object(std::string_view name, std::string_view description,
                               nlohmann::json parameters);

}  // namespace zanvel::tools::declarations
