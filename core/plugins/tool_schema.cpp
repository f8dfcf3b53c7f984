#include "core/plugins/tool_schema.h"

#include <array>
#include <string>
#include <string_view>

namespace zanvel::plugins::schema {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 6> kTypeWords{"ARRAY", "OBJECT", "STRING", "NUMBER", "INTEGER", "BOOLEAN"};

bool holds_object(const Json& value, const char* key) {
  const auto found = value.find(key);
  return found != value.end() && found->is_object();
}

std::string type_word(const Json& schema) {
  if (!schema.is_object()) return "STRING";
  const auto type = schema.find("type");
  if (type != schema.end() && type->is_string()) {
    std::string word = type->get<std::string>();
    for (char& c : word) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (std::string_view known : kTypeWords) {
      if (word == known) return word;
    }
  }
  if (holds_object(schema, "properties")) return "OBJECT";
  if (schema.contains("items")) return "ARRAY";
  return "STRING";
}

}  // namespace

Json required_names(const Json& required, const Json& properties) {
  Json names = Json::array();
  if (!required.is_array() || !properties.is_object()) return names;
  for (const Json& entry : required) {
    if (!entry.is_string()) continue;
    const auto found = properties.find(entry.get<std::string>());
    if (found != properties.end() && found->is_object()) names.push_back(entry);
  }
  return names;
}

Json to_model_schema(const Json& schema) {
  const std::string type = type_word(schema);
  Json out{{"type", type}};
  if (!schema.is_object()) return out;
  const auto description = schema.find("description");
  if (description != schema.end() && description->is_string()) out["description"] = *description;
  if (type == "ARRAY") {
    const auto items = schema.find("items");
    out["items"] = to_model_schema(items != schema.end() ? *items : Json::object());
  } else if (type == "OBJECT" && holds_object(schema, "properties")) {
    const Json& properties = schema.at("properties");
    Json converted = Json::object();
    for (const auto& [name, value] : properties.items()) {
      if (value.is_object()) converted[name] = to_model_schema(value);
    }
    out["properties"] = std::move(converted);
    const auto required = schema.find("required");
    if (required != schema.end() && required->is_array()) {
      Json names = required_names(*required, properties);
      if (!names.empty()) out["required"] = std::move(names);
    }
  } else if (type == "STRING") {
    const auto values = schema.find("enum");
    if (values != schema.end() && values->is_array()) {
      Json texts = Json::array();
      for (const Json& value : *values) {
        if (value.is_string()) texts.push_back(value);
      }
      if (!texts.empty()) out["enum"] = std::move(texts);
    }
  }
  return out;
}

}  // namespace zanvel::plugins::schema
