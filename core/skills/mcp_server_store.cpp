#include "core/skills/mcp_server_store.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "core/skills/connections_file.h"
#include "core/skills/imported_servers.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"

namespace zanvel::mcp_servers {
namespace {

constexpr const char* kFileName = "connections.json";

McpServerError system_error(int code, const std::filesystem::path& path) {
  return {std::system_category().message(code) + " at path \"" + path.string() + "\""};
}

std::expected<std::vector<McpServer>, McpServerError> read_list(const std::filesystem::path& path) {
  auto text = util::read_file_if_present(path);
  if (!text) return std::unexpected(McpServerError{text.error().message});
  if (!text->has_value()) return std::vector<McpServer>{};
  return parse_connections(**text);
}

// One lock per connections.json for the whole process, so overlapping saves from different
// stores of the same file cannot lose each other's changes.
std::mutex& save_lock_for(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ignored;
  const std::string key = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored)
                              .string();
  std::lock_guard guard(registry_mutex);
  auto& lock = locks[key.empty() ? path.string() : key];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

std::expected<void, McpServerError> write_list(const std::filesystem::path& path,
                                               std::span<const McpServer> servers) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return std::unexpected(McpServerError{"connections path has no parent directory"});
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(system_error(error.value(), folder));
  auto written = util::atomic_write::write_private_file(path, write_connections(servers));
  if (!written) return std::unexpected(McpServerError{written.error().to_string()});
  return {};
}

}  // namespace

McpServerStore::McpServerStore(const std::filesystem::path& home,
                               std::optional<std::filesystem::path> profile)
    : path_(home / kFileName), profile_(std::move(profile)) {
  util::atomic_write::remove_stale_temps(home);
}

std::expected<void, McpServerError> McpServerStore::load() {
  Lists fresh;
  if (profile_) {
    ImportedServers imported = read_imported_servers(*profile_);
    fresh.imported = std::move(imported.servers);
    fresh.remote = std::move(imported.remote);
  }
  auto own = read_list(path_);
  if (!own) return std::unexpected(own.error());
  for (auto& server : *own) {
    if (server.skill_id || is_own_server(server.name, server.command, server.args)) continue;
    std::string name = server.name;
    fresh.own.insert_or_assign(std::move(name), std::move(server));
  }
  std::lock_guard guard(mutex_);
  lists_ = std::move(fresh);
  return {};
}

std::expected<void, McpServerError> McpServerStore::save(std::string_view name,
                                                         std::optional<McpServer> server) {
  std::lock_guard file_guard(save_lock_for(path_));
  auto list = read_list(path_);
  if (!list) return std::unexpected(list.error());
  std::erase_if(*list, [&](const McpServer& entry) { return entry.name == name; });
  if (server) {
    McpServer stored = server->clone();
    stored.name = std::string(name);
    list->push_back(std::move(stored));
  }
  std::ranges::stable_sort(*list, {}, &McpServer::name);
  if (auto written = write_list(path_, *list); !written) return written;

  std::lock_guard guard(mutex_);
  lists_.own.erase(std::string(name));
  if (server) {
    server->name = std::string(name);
    lists_.own.insert_or_assign(std::string(name), std::move(*server));
  }
  return {};
}

McpServerStore::Lists McpServerStore::lists() const {
  std::lock_guard guard(mutex_);
  return lists_;
}

}  // namespace zanvel::mcp_servers
