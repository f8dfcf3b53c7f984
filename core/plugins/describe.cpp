#include "core/plugins/describe.h"

#include <cmath>
#include <set>

#include "core/plugins/tool_schema.h"

namespace zanvel::plugins {
namespace {

using Json = nlohmann::json;
using Result = std::expected<ExtensionDescriptor, PluginError>;

const Json* member(const Json& reply, const char* key) {
  if (!reply.is_object()) return nullptr;
  const auto found = reply.find(key);
  return found == reply.end() ? nullptr : &*found;
}

std::expected<std::set<std::string>, PluginError> read_uses(const Listing& listing, const Json& reply) {
  std::set<std::string> uses;
  if (const Json* value = member(reply, "uses")) {
    if (!value->is_array()) return std::unexpected(PluginError::uses_mismatch(listing.name));
    for (const Json& entry : *value) {
      if (!entry.is_string() || entry.get<std::string>().empty() || !uses.insert(entry.get<std::string>()).second) {
        return std::unexpected(PluginError::uses_mismatch(listing.name));
      }
    }
  }
  const std::vector<std::string> listed = listing.uses.value_or(std::vector<std::string>{});
  if (uses != std::set<std::string>(listed.begin(), listed.end())) {
    return std::unexpected(PluginError::uses_mismatch(listing.name));
  }
  return uses;
}

std::expected<void, PluginError> add_tool(const Listing& listing, const std::string& prefix, const Json& entry,
                                          ExtensionDescriptor& descriptor) {
  const Json* name_value = member(entry, "name");
  if (name_value == nullptr || !name_value->is_string() || name_value->get<std::string>().empty()) {
    return std::unexpected(PluginError::undeclared_tool(listing.name, "unnamed"));
  }
  const std::string name = name_value->get<std::string>();
  if (!name.starts_with(prefix)) return std::unexpected(PluginError::invalid_tool_prefix(listing.name, prefix, name));
  if (descriptor.declared_tools.contains(name)) return std::unexpected(PluginError::duplicate_tool(listing.name, name));
  if (std::find(listing.tools.begin(), listing.tools.end(), name) == listing.tools.end()) {
    return std::unexpected(PluginError::undeclared_tool(listing.name, name));
  }
  const Json* description = member(entry, "description");
  Json declaration{{"name", name},
                   {"description", description != nullptr && description->is_string() ? *description : Json(name)}};
  const Json* parameters = member(entry, "parameters");
  Json converted = schema::to_model_schema(parameters != nullptr ? *parameters : Json::object());
  const auto properties = converted.find("properties");
  if (properties != converted.end() && properties->is_object() && !properties->empty()) {
    converted["type"] = "OBJECT";
    declaration["parameters"] = std::move(converted);
  }
  descriptor.tool_declarations.push_back(std::move(declaration));
  descriptor.declared_tools.insert(name);
  if (const Json* narrates = member(entry, "narrates"); narrates != nullptr && *narrates == Json(true)) {
    descriptor.narrating_tools.insert(name);
  }
  if (const Json* voice = member(entry, "voice"); voice != nullptr && *voice == Json(true)) {
    descriptor.voice_only_tools.insert(name);
  }
  return {};
}

std::expected<void, PluginError> read_tick(const Listing& listing, const Json& reply, ExtensionDescriptor& descriptor) {
  const Json* value = member(reply, "tick");
  double seconds = 0;
  if (value != nullptr && !value->is_null()) {
    if (!value->is_number()) return std::unexpected(PluginError::tick_mismatch(listing.name));
    seconds = value->get<double>();
  }
  // Held as seconds in a double, so every finite size is kept as it is.
  if (!std::isfinite(seconds) || seconds < 0 ||
      (seconds > 0) != listing.tick.value_or(false)) {
    return std::unexpected(PluginError::tick_mismatch(listing.name));
  }
  if (seconds > 0) descriptor.tick_interval = std::chrono::duration<double>(std::max(seconds, 60.0));
  return {};
}

}  // namespace

std::string tool_prefix(const std::string& id) {
  std::string prefix = id;
  std::replace(prefix.begin(), prefix.end(), '-', '_');
  return prefix + "_";
}

namespace manager {

Result validate_describe(const Listing& listing, const Json& reply) {
  if (const Json* error = member(reply, "error"); error != nullptr && error->is_string()) {
    return std::unexpected(PluginError::describe_failed(listing.name, error->get<std::string>()));
  }
  ExtensionDescriptor descriptor;
  auto uses = read_uses(listing, reply);
  if (!uses) return std::unexpected(uses.error());
  descriptor.uses = std::move(*uses);
  if (const Json* tools = member(reply, "tools")) {
    if (!tools->is_array()) {
      return std::unexpected(PluginError::describe_failed(listing.name, "describe.tools must be an array"));
    }
    const std::string prefix = tool_prefix(listing.id);
    for (const Json& entry : *tools) {
      if (auto added = add_tool(listing, prefix, entry, descriptor); !added) return std::unexpected(added.error());
    }
  }
  for (const std::string& name : std::set<std::string>(listing.tools.begin(), listing.tools.end())) {
    if (!descriptor.declared_tools.contains(name)) {
      return std::unexpected(PluginError::missing_listed_tool(listing.name, name));
    }
  }
  const Json* instructions = member(reply, "instructions");
  if (instructions != nullptr && !instructions->is_null() && !instructions->is_string()) {
    return std::unexpected(PluginError::instructions_mismatch(listing.name));
  }
  descriptor.instructions = instructions != nullptr && instructions->is_string() ? instructions->get<std::string>() : "";
  if (descriptor.instructions != listing.instructions.value_or("")) {
    return std::unexpected(PluginError::instructions_mismatch(listing.name));
  }
  if (auto tick = read_tick(listing, reply, descriptor); !tick) return std::unexpected(tick.error());
  return descriptor;
}

}  // namespace manager

}  // namespace zanvel::plugins
