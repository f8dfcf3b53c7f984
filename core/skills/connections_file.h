// connections.json, the user's list of outside MCP servers: a JSON array of server objects, read
// strictly (missing and repeated keys refused with their position) and written pretty-printed.
// Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/skills/mcp_server.h"

namespace zanvel::mcp_servers {

// Errors read "{message} at line {line} column {column}".
std::expected<std::vector<McpServer>, McpServerError> parse_connections(std::string_view text);

// Keys in the order name, command, args, env, enabled, then skillID only when present.
std::string write_connections(std::span<const McpServer> servers);

}  // namespace zanvel::mcp_servers
