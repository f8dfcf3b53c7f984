#include "app/dashboard/connections_page.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/dashboard/account_page.h"
#include "core/calendar/accounts.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/github/http.h"
#include "core/github/sign_in.h"
#include "core/secrets/secret_store.h"
#include "core/skills/catalogue.h"
#include "core/skills/mcp_server_store.h"
#include "core/util/find_in_path.h"
#include "core/util/read_file.h"
#include "core/util/text.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSkillFileEnding = "SKILL.md";

Json server_json(const mcp_servers::McpServer& server) {
  Json env = Json::object();
  // The page sees only the end of each value, as with the provider keys.
  for (const auto& [key, value] : server.env) env[key] = masked_key(value);
  Json entry = {{"name", server.name}, {"command", server.command}, {"args", server.args}, {"env", std::move(env)},
                {"enabled", server.enabled}};
  if (server.skill_id) entry["skillID"] = *server.skill_id;
  return entry;
}

Json status_json(const mcp_servers::McpServer& server) {
  return {{"phase", server.enabled ? "enabled" : "disabled"}, {"reason", nullptr}, {"tool_count", 0}};
}

std::map<std::string, mcp_servers::McpServer> known_servers(DashboardState& dash) {
  mcp_servers::McpServerStore& store = *dash.services->connections_catalogue;
  // A connections.json that does not read keeps the lists of the last good load.
  (void)store.load();
  mcp_servers::McpServerStore::Lists lists = store.lists();
  std::map<std::string, mcp_servers::McpServer> servers = std::move(lists.imported);
  for (auto& [name, server] : lists.own) servers.insert_or_assign(name, std::move(server));
  return servers;
}

std::vector<std::string> enabled_skills(DashboardState& dash) {
  std::lock_guard lock(dash.skills->mutex);
  dash.skills->store.reload();
  return dash.skills->store.ids();
}

bool program_on_path(std::string_view program, std::optional<std::string_view> path_variable) {
  if (!path_variable) return false;
  return util::find_in_path(program, *path_variable).has_value();
}

std::optional<std::string_view> process_path() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  return std::string_view(path);
}

boost::asio::awaitable<Json> github_status(DashboardState& dash) {
  Json status = {{"login", nullptr}, {"source", nullptr}, {"error", nullptr}};
  auto context = dash.services && dash.services->connections
                     ? std::dynamic_pointer_cast<github::GitHubContext>(dash.services->connections->github)
                     : nullptr;
  if (!context) co_return status;
  // The saved token is read again; gh is asked again only once its sign-in changed, and GitHub
  // only for a token whose login is not known yet.
  if (context->secrets) context->secrets->reload();
  github::forget_changed_gh_sign_in(*context);
  auto token = co_await github::resolve_token(*context);
  if (!token) co_return status;
  status["source"] = token->source == github::TokenSource::Saved ? "keychain" : "cli";
  auto login = co_await github::http::viewer_login(*context);
  if (login) {
    status["login"] = *login;
  } else {
    status["error"] = login.error().unreachable ? github::token_check_failure(login.error()) : login.error().message;
  }
  co_return status;
}

// Connected accounts, then the sign-in domains none of them belongs to.
Json calendar_rows(DashboardState& dash) {
  Json rows = Json::array();
  if (!dash.services || !dash.services->calendar) return rows;
  for (const calendar::CalendarAccountStatus& status : calendar::oauth::account_statuses(*dash.services->calendar)) {
    rows.push_back({{"email", status.account ? Json(*status.account) : Json(nullptr)}, {"domain", status.domain}});
  }
  return rows;
}

boost::asio::awaitable<commands::CommandResult> view_reply(std::shared_ptr<DashboardState> dash) {
  co_return co_await connections_view(std::move(dash));
}

boost::asio::awaitable<commands::CommandResult> put_server(std::shared_ptr<DashboardState> dash, std::string name,
                                                           std::optional<mcp_servers::McpServer> server) {
  auto saved = dash->services->connections_catalogue->save(name, std::move(server));
  if (!saved) co_return std::unexpected(saved.error().message);
  co_return co_await connections_view(std::move(dash));
}

}  // namespace

std::expected<mcp_servers::McpServer, std::string> read_server(const Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("expected an object"));
  mcp_servers::McpServer server;
  auto text = [&](const char* key, std::string& into, bool required) -> std::optional<std::string> {
    auto found = value.find(key);
    if (found == value.end()) return required ? std::optional<std::string>(std::string("missing field `") + key + "`") : std::nullopt;
    if (!found->is_string()) return std::string("`") + key + "` is not a text";
    into = found->get<std::string>();
    return std::nullopt;
  };
  if (auto failure = text("name", server.name, true)) return std::unexpected(*failure);
  if (auto failure = text("command", server.command, true)) return std::unexpected(*failure);
  if (auto args = value.find("args"); args != value.end()) {
    if (!args->is_array()) return std::unexpected(std::string("`args` is not a list"));
    for (const Json& arg : *args) {
      if (!arg.is_string()) return std::unexpected(std::string("`args` holds a value that is not a text"));
      server.args.push_back(arg.get<std::string>());
    }
  }
  if (auto env = value.find("env"); env != value.end()) {
    if (!env->is_object()) return std::unexpected(std::string("`env` is not an object"));
    for (const auto& [key, entry] : env->items()) {
      if (!entry.is_string()) return std::unexpected(std::string("`env` holds a value that is not a text"));
      server.env[key] = entry.get<std::string>();
    }
  }
  if (auto enabled = value.find("enabled"); enabled != value.end()) {
    if (!enabled->is_boolean()) return std::unexpected(std::string("`enabled` is not a boolean"));
    server.enabled = enabled->get<bool>();
  }
  if (auto skill = value.find("skillID"); skill != value.end() && !skill->is_null()) {
    if (!skill->is_string()) return std::unexpected(std::string("`skillID` is not a text"));
    server.skill_id = skill->get<std::string>();
  }
  return server;
}

Json read_registrations(std::string_view text) {
  Json apps = Json::array();
  std::uint64_t skill_count = 0;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    // nlohmann::json keeps object members in ascending byte order of key.
    for (const auto& [scope, registrations] : parsed.items()) {
      if (!registrations.is_object()) continue;
      for (const auto& [key, value] : registrations.items()) {
        if (key.ends_with(kSkillFileEnding)) {
          if (skill_count < std::numeric_limits<std::uint64_t>::max()) ++skill_count;
          continue;
        }
        std::string path;
        if (value.is_object() && value.contains("path") && value["path"].is_string()) path = value["path"];
        apps.push_back({{"name", key}, {"path", path}});
      }
    }
  }
  std::stable_sort(apps.begin(), apps.end(),
                   [](const Json& a, const Json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
  return {{"registeredApps", std::move(apps)}, {"skillCount", skill_count}};
}

Json skill_rows(const std::vector<std::string>& enabled, std::optional<std::string_view> path_variable) {
  Json rows = Json::array();
  for (const skills::CatalogueEntry& entry : skills::catalogue_entries()) {
    std::string_view availability = "unavailable";
    if (entry.guide) {
      availability = !entry.program || program_on_path(*entry.program, path_variable) ? "ready" : "needsSetup";
    }
    rows.push_back({{"id", entry.id},
                    {"displayName", entry.label},
                    {"subtitle", entry.setup_hint.value_or("")},
                    {"availability", availability},
                    {"enabled", std::ranges::find(enabled, entry.id) != enabled.end()}});
  }
  return rows;
}

boost::asio::awaitable<Json> connections_view(std::shared_ptr<DashboardState> dash) {
  Json servers = Json::array();
  Json statuses = Json::object();
  std::optional<McpSnapshot> snapshot;
  {
    std::lock_guard lock(dash->mcp_snapshot->mutex);
    snapshot = dash->mcp_snapshot->snapshot;
  }
  if (snapshot) {
    for (const mcp_servers::McpServer& server : snapshot->servers) servers.push_back(server_json(server));
    for (const auto& [name, status] : snapshot->statuses) {
      statuses[name] = {{"phase", status.phase},
                        {"reason", status.reason ? Json(*status.reason) : Json(nullptr)},
                        {"tool_count", status.tool_count}};
    }
  } else {
    for (const auto& [name, server] : known_servers(*dash)) {
      mcp_servers::McpServer named = server;
      named.name = name;
      servers.push_back(server_json(named));
      statuses[name] = status_json(named);
    }
  }
  Json skills = skill_rows(enabled_skills(*dash), process_path());
  Json github = co_await github_status(*dash);
  auto registration = util::read_file_if_present(dash->home / "mcp-registration.json");
  Json registrations =
      read_registrations(registration && *registration ? std::string_view(**registration) : std::string_view());
  co_return Json{{"servers", std::move(servers)},
                 {"statuses", std::move(statuses)},
                 {"skills", std::move(skills)},
                 {"calendarRows", calendar_rows(*dash)},
                 {"github", std::move(github)},
                 {"registeredApps", std::move(registrations["registeredApps"])},
                 {"skillCount", registrations["skillCount"]}};
}

boost::asio::awaitable<commands::CommandResult> get_connections(std::shared_ptr<DashboardState> dash) {
  co_return co_await view_reply(std::move(dash));
}

boost::asio::awaitable<commands::CommandResult> add_server(std::shared_ptr<DashboardState> dash, Json value) {
  auto server = read_server(value);
  if (!server) {
    co_return std::unexpected(commands::invalid_argument_error("dashboard_connections_add_server", "server", server.error()));
  }
  if (util::trim_whitespace(server->name).empty() || server->command.empty() ||
      mcp_servers::is_own_server(server->name, server->command, server->args)) {
    co_return std::unexpected(std::string("Invalid or recursive MCP server"));
  }
  std::string name = server->name;
  co_return co_await put_server(std::move(dash), std::move(name), std::move(*server));
}

boost::asio::awaitable<commands::CommandResult> remove_server(std::shared_ptr<DashboardState> dash, std::string name) {
  co_return co_await put_server(std::move(dash), std::move(name), std::nullopt);
}

boost::asio::awaitable<commands::CommandResult> toggle_server(std::shared_ptr<DashboardState> dash, std::string name,
                                                              bool enabled) {
  mcp_servers::McpServerStore::Lists lists = dash->services->connections_catalogue->lists();
  std::optional<mcp_servers::McpServer> found;
  if (auto own = lists.own.find(name); own != lists.own.end()) {
    found = own->second;
  } else if (auto imported = lists.imported.find(name); imported != lists.imported.end()) {
    found = imported->second;
  }
  if (!found) co_return std::unexpected("Unknown MCP server " + name);
  found->enabled = enabled;
  co_return co_await put_server(std::move(dash), std::move(name), std::move(found));
}

boost::asio::awaitable<commands::CommandResult> toggle_skill(std::shared_ptr<DashboardState> dash, std::string id,
                                                             bool enabled) {
  {
    std::lock_guard lock(dash->skills->mutex);
    dash->skills->store.reload();
    std::vector<std::string> ids = dash->skills->store.ids();
    if (enabled) {
      if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
    } else {
      std::erase(ids, id);
    }
    // A skills.json that cannot be written shows as what is on disk.
    (void)dash->skills->store.save(ids);
  }
  co_return co_await view_reply(std::move(dash));
}

}  // namespace zanvel::dashboard
