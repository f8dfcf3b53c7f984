#include "core/skills/connections_file.h"

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json/record.h"
#include "core/json/writer.h"

namespace zanvel::mcp_servers {
namespace {

struct ConnectionEntry {
  std::string name;
  std::string command;
  std::optional<std::vector<std::string>> args;
  std::optional<std::map<std::string, std::string>> env;
  std::optional<bool> enabled;
  std::optional<std::string> skill_id;
};

constexpr auto describe_json(json::Tag<ConnectionEntry>) {
  return json::record("ConnectionEntry", json::field("name", &ConnectionEntry::name),
                      json::field("command", &ConnectionEntry::command),
                      json::field("args", &ConnectionEntry::args),
                      json::field("env", &ConnectionEntry::env),
                      json::field("enabled", &ConnectionEntry::enabled),
                      json::field("skillID", &ConnectionEntry::skill_id));
}

McpServer to_server(ConnectionEntry entry) {
  return {.name = std::move(entry.name),
          .command = std::move(entry.command),
          .args = std::move(entry.args).value_or(std::vector<std::string>{}),
          .env = std::move(entry.env).value_or(std::map<std::string, std::string>{}),
          .enabled = entry.enabled.value_or(true),
          .skill_id = std::move(entry.skill_id)};
}

nlohmann::ordered_json to_json(const McpServer& server) {
  nlohmann::ordered_json env = nlohmann::ordered_json::object();
  for (const auto& [key, value] : server.env) env[key] = value;
  nlohmann::ordered_json object = {{"name", server.name},
                                   {"command", server.command},
                                   {"args", server.args},
                                   {"env", std::move(env)},
                                   {"enabled", server.enabled}};
  if (server.skill_id) object["skillID"] = *server.skill_id;
  return object;
}

}  // namespace

std::expected<std::vector<McpServer>, McpServerError> parse_connections(std::string_view text) {
  auto entries = json::read_record<std::vector<ConnectionEntry>>(text);
  if (!entries) return std::unexpected(McpServerError{entries.error().to_string()});
  std::vector<McpServer> servers;
  servers.reserve(entries->size());
  for (auto& entry : *entries) servers.push_back(to_server(std::move(entry)));
  return servers;
}

std::string write_connections(std::span<const McpServer> servers) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& server : servers) list.push_back(to_json(server));
  return json::write_pretty(list);
}

}  // namespace zanvel::mcp_servers
