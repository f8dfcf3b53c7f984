// One call of the GitHub REST API: the token, the address and its query, the fixed headers, the
// 20-second limit and the mapping of failures to short sentences; the two GET shapes; the
// owner's login and the gh token lookup. Asynchronous, on the caller's task; no lock is held
// while a request is in flight.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/github/context.h"

namespace zanvel::github::http {

inline constexpr std::chrono::seconds kConnectLimit{15};
inline constexpr std::chrono::seconds kRequestLimit{20};
inline constexpr std::chrono::seconds kGhTokenLimit{5};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
using Json = nlohmann::json;

// The pairs as application/x-www-form-urlencoded text, in their order.
std::string form_query(const QueryPairs& pairs);

// The failure sentence for a status outside 200-299 and its body.
GitHubError status_error(long status, std::string_view body);

boost::asio::awaitable<std::expected<Json, GitHubError>> send(GitHubContext& context, std::string method,
                                                              std::string path, QueryPairs query,
                                                              std::optional<Json> body);
boost::asio::awaitable<std::expected<Json, GitHubError>> get_object(GitHubContext& context, std::string path,
                                                                    QueryPairs query);
boost::asio::awaitable<std::expected<Json, GitHubError>> get_array(GitHubContext& context, std::string path,
                                                                   QueryPairs query);

// The token owner's login, cached in the context for the token it was found for, until a reset.
boost::asio::awaitable<std::expected<std::string, GitHubError>> viewer_login(GitHubContext& context);

// "gh auth token --hostname <web host>" within 5 seconds; none when gh is missing, fails or
// prints nothing.
boost::asio::awaitable<std::optional<std::string>> gh_auth_token(std::string web_host);

}  // namespace zanvel::github::http
