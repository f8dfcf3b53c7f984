// The MCP servers that the user configured for the Claude desktop app and for Claude Code, read
// (never written) from their configuration files in the user's profile folder. Reads files only;
// safe from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/skills/mcp_server.h"

namespace zanvel::mcp_servers {

struct ImportedServers {
  std::map<std::string, McpServer> servers;
  // Names of the imported servers that are reached by URL rather than started as a program.
  std::set<std::string> remote;
};

// The desktop app's file first, then Claude Code's; a later entry replaces an earlier one of
// the same name. Unreadable or malformed files are skipped.
ImportedServers read_imported_servers(const std::filesystem::path& profile);

}  // namespace zanvel::mcp_servers
