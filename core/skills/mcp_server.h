// One outside MCP server of the user's list, the rule that keeps the assistant's own server out
// of every list, and the error of the server list. Plain values; safe to copy between threads.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::mcp_servers {

struct McpServer {
  std::string name = {};
  std::string command = {};
  std::vector<std::string> args = {};
  std::map<std::string, std::string> env = {};
  bool enabled = true;
  // The skill this server belongs to; such servers stay in the file but out of the user's list.
  std::optional<std::string> skill_id = {};

  McpServer clone() const { return *this; }
  friend bool operator==(const McpServer&, const McpServer&) = default;
};

// A failure of loading or saving the list, as the text the dashboard shows.
struct McpServerError {
  std::string message;
};

// The name "zanvel" in any ASCII case, or a command whose last path component is "zanvel" or
// "zanvel.exe" in any ASCII case started with the argument "--mcp".
bool is_own_server(std::string_view name, std::string_view command,
                   std::span<const std::string> args);

}  // namespace zanvel::mcp_servers
