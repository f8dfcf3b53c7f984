// The connections page: the MCP servers (own and imported), the skills catalogue with its
// availability and the user's choices, the GitHub sign-in, the calendar accounts and the
// registrations of the assistant's own MCP server in other clients, and the commands that change
// the server and skill lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "core/skills/mcp_server.h"

namespace zanvel::dashboard {

// An MCP server as the page sends it: name and command required, the rest optional; the reason
// when it is not one.
std::expected<mcp_servers::McpServer, std::string> read_server(const nlohmann::ordered_json& value);

// The registrations of mcp-registration.json text: {"registeredApps", "skillCount"}.
nlohmann::ordered_json read_registrations(std::string_view text);

// The skill rows of the catalogue for `enabled` ids and the folders of `path_variable`.
nlohmann::ordered_json skill_rows(const std::vector<std::string>& enabled, std::optional<std::string_view> path_variable);

// ConnectionsView {servers, statuses, skills, calendarRows, github, registeredApps, skillCount}.
boost::asio::awaitable<nlohmann::ordered_json> connections_view(std::shared_ptr<DashboardState> dash);

boost::asio::awaitable<commands::CommandResult> get_connections(std::shared_ptr<DashboardState> dash);
boost::asio::awaitable<commands::CommandResult> add_server(std::shared_ptr<DashboardState> dash, nlohmann::ordered_json server);
boost::asio::awaitable<commands::CommandResult> remove_server(std::shared_ptr<DashboardState> dash, std::string name);
boost::asio::awaitable<commands::CommandResult> toggle_server(std::shared_ptr<DashboardState> dash, std::string name,
                                                              bool enabled);
boost::asio::awaitable<commands::CommandResult> toggle_skill(std::shared_ptr<DashboardState> dash, std::string id,
                                                             bool enabled);

}  // namespace zanvel::dashboard

namespace zanvel::dashboard {

// Checks the trimmed token with GitHub first and stores it only once GitHub accepted it; an empty
// token removes the saved one. Null, or "GitHub refused the token: <reason>". One save at a time.
boost::asio::awaitable<commands::CommandResult> save_github_token(std::shared_ptr<DashboardState> dash, std::string token);

// Removes the saved token and answers the page's record.
boost::asio::awaitable<commands::CommandResult> disconnect_github(std::shared_ptr<DashboardState> dash);

}  // namespace zanvel::dashboard

namespace zanvel::dashboard {

// The calendar sign-in for `domain` (none: the one the calendar picks); null when an account was
// connected, else the sign-in's error text.
boost::asio::awaitable<commands::CommandResult> connect_calendar(std::shared_ptr<DashboardState> dash,
                                                                 std::optional<std::string> domain);

// Revokes and forgets the account, then answers the page's record.
boost::asio::awaitable<commands::CommandResult> disconnect_calendar(std::shared_ptr<DashboardState> dash,
                                                                    std::string email);

}  // namespace zanvel::dashboard
