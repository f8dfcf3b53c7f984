#include "core/tools/declaration.h"

#include <array>

namespace zanvel::tools::declarations {
namespace {

constexpr std::array<PlatformWords, 3> kPlatformWords{{
    {"Mac", "macOS", "zsh", "Safari and Google Chrome", "Safari or Google Chrome",
     "Safari or chrome", "Cmd+Z", "cmd+n, cmd+shift+p", "~/projects", "right Option",
     "menu bar and notch"},
    {"PC", "Windows", "PowerShell", "Microsoft Edge and Google Chrome",
     "Microsoft Edge or Google Chrome", "Edge or chrome", "Ctrl+Z", "ctrl+n, ctrl+shift+p",
     "%USERPROFILE%\\projects", "right Ctrl",
     "small island at the top of the screen and system tray"},
    {"computer", "Linux", "bash", "Firefox and Google Chrome", "Firefox or Google Chrome",
     "Firefox or chrome", "Ctrl+Z", "ctrl+n, ctrl+shift+p", "~/projects", "right Ctrl",
     "small island at the top of the screen and system tray"},
}};

nlohmann::json properties_object(std::vector<Property> properties) {
  nlohmann::json object = nlohmann::json::object();
  for (auto& [name, schema] : properties) object[name] = std::move(schema);
  return object;
}

nlohmann::json name_list(std::vector<std::string> names) {
  nlohmann::json list = nlohmann::json::array();
  for (auto& name : names) list.push_back(std::move(name));
  return list;
}

}  // namespace

const PlatformWords& platform_words(HostPlatform platform) {
  const auto index = static_cast<std::size_t>(platform);
  return kPlatformWords[index < kPlatformWords.size() ? index : 2];
}

nlohmann::json property_schema(std::string_view description, std::string_view type_word) {
  return {{"type", type_word}, {"description", description}};
}

nlohmann::json object_schema(std::vector<Property> properties) {
  return {{"type", "OBJECT"}, {"properties", properties_object(std::move(properties))}};
}

nlohmann::json with_required(nlohmann::json schema, std::vector<std::string> required) {
  schema["required"] = name_list(std::move(required));
  return schema;
}

nlohmann::json string_array_schema(std::string_view description) {
  return {{"type", "ARRAY"}, {"items", {{"type", "STRING"}}}, {"description", description}};
}

ToolDeclaration declare_object(std::string_view name, std::string_view description,
                               nlohmann::json parameters) {
  return {{"name", name}, {"description", description}, {"parameters", std::move(parameters)}};
}

ToolDeclaration declare_tool(std::string_view name, std::string_view description,
                             std::vector<Property> properties, std::vector<std::string> required) {
  ToolDeclaration declaration{{"name", name}, {"description", description}};
  if (properties.empty()) return declaration;
  declaration["parameters"] =
      with_required(object_schema(std::move(properties)), std::move(required));
  return declaration;
}

ToolDeclaration declare_compact_tool(std::string_view name, std::string_view description,
                                     std::initializer_list<TypedProperty> typed_properties,
                                     std::vector<std::string> required) {
  nlohmann::json properties = nlohmann::json::object();
  for (const auto& [property, type_word] : typed_properties) {
    properties[std::string(property)] = {{"type", type_word}};
  }
  return {{"name", name},
          {"description", description},
          {"parameters",
           {{"type", "OBJECT"},
            {"properties", std::move(properties)},
            {"required", name_list(std::move(required))}}}};
}

}  // namespace zanvel::tools::declarations
