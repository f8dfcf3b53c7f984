#include "core/skills/imported_servers.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/util/read_file.h"
#include "core/util/text.h"

namespace zanvel::mcp_servers {
namespace {

// The desktop app keeps its settings in the XDG configuration folder on this system.
constexpr std::array<const char*, 2> kConfigFiles = {".config/Claude/claude_desktop_config.json",
                                                     ".claude.json"};

template <typename T>
std::optional<T> member(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return std::nullopt;
  const auto found = entry.find(key);
  if (found == entry.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) return found->get<bool>();
  } else {
    if (found->is_string()) return found->get<std::string>();
  }
  return std::nullopt;
}

std::vector<std::string> string_elements(const nlohmann::json& entry, const char* key) {
  std::vector<std::string> out;
  if (!entry.is_object() || !entry.contains(key) || !entry[key].is_array()) return out;
  for (const auto& element : entry[key]) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> string_members(const nlohmann::json& entry, const char* key) {
  std::map<std::string, std::string> out;
  if (!entry.is_object() || !entry.contains(key) || !entry[key].is_object()) return out;
  for (const auto& [name, value] : entry[key].items()) {
    if (value.is_string()) out[name] = value.get<std::string>();
  }
  return out;
}

bool is_legacy_server(const McpServer& server) {
  const std::string program =
      util::ascii_lower(std::filesystem::path(server.command).filename().string());
  return util::ascii_lower(server.name) == "zanvel-legacy" || program == "zanvel-legacy-mcp";
}

bool is_remote(const nlohmann::json& entry) {
  if (entry.is_object() && entry.contains("url")) return true;
  const auto type = member<std::string>(entry, "type");
  return type == "sse" || type == "streamable-http" || type == "http";
}

void import_entry(const std::string& name, const nlohmann::json& entry, ImportedServers& into) {
  McpServer server{.name = name,
                   .command = member<std::string>(entry, "command").value_or(""),
                   .args = string_elements(entry, "args"),
                   .env = string_members(entry, "env"),
                   .enabled = member<bool>(entry, "enabled").value_or(true) &&
                              !member<bool>(entry, "disabled").value_or(false),
                   .skill_id = std::nullopt};
  if (is_own_server(server.name, server.command, server.args) || is_legacy_server(server)) return;
  if (is_remote(entry)) {
    into.remote.insert(name);
  } else {
    into.remote.erase(name);
  }
  into.servers.insert_or_assign(name, std::move(server));
}

void import_file(const std::filesystem::path& path, ImportedServers& into) {
  const auto text = util::read_whole_file(path);
  if (!text) return;
  const auto config = json::parse_sorted(*text, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!config || !config->is_object()) return;
  const auto servers = config->find("mcpServers");
  if (servers == config->end() || !servers->is_object()) return;
  for (const auto& [name, entry] : servers->items()) import_entry(name, entry, into);
}

}  // namespace

ImportedServers read_imported_servers(const std::filesystem::path& profile) {
  ImportedServers imported;
  for (const char* file : kConfigFiles) import_file(profile / file, imported);
  return imported;
}

}  // namespace zanvel::mcp_servers
