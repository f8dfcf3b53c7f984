// The store of outside MCP servers: the user's own list in connections.json (read and rewritten
// whole), the servers imported from other AI tools' configurations, and which imported ones are
// reached by URL. Safe to call from any thread: the lock covers only the cached lists, and saves
// of one connections.json are serialised across every store in the process.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/skills/mcp_server.h"

namespace zanvel::mcp_servers {

class McpServerStore {
 public:
  struct Lists {
    // The user's servers, without skill servers and without the assistant's own server.
    std::map<std::string, McpServer> own;
    std::map<std::string, McpServer> imported;
    std::set<std::string> remote;
  };

  // `home`/connections.json; `profile` is the user's home folder, where the other tools'
  // configurations live (none: only connections.json is read). The lists start empty; stale
  // temporary files of interrupted writes in `home` are removed.
  McpServerStore(const std::filesystem::path& home, std::optional<std::filesystem::path> profile);

  // Refreshes all three lists from disk; on failure they stay as they were.
  std::expected<void, McpServerError> load();

  // Rewrites connections.json without the entries named `name` and, when given, with `server`
  // stored under that name; then updates the own list.
  std::expected<void, McpServerError> save(std::string_view name, std::optional<McpServer> server);

  Lists lists() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> profile_;
  mutable std::mutex mutex_;
  Lists lists_;
};

}  // namespace zanvel::mcp_servers
