// The one entry point of the six GitHub tools, and the listing tools it carries out itself:
// github_inbox, github_search, github_my_work. Every reply is one JSON object; errors are
// {"error": ...}.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/github/context.h"

namespace zanvel::github::read {

nlohmann::json inbox_entry(const nlohmann::json& notification);
nlohmann::json repo_entry(const nlohmann::json& item);
nlohmann::json issue_entry(const nlohmann::json& item);

boost::asio::awaitable<std::expected<std::vector<nlohmann::json>, GitHubError>> search_issues(
    GitHubContext& context, std::string query, int page_size);

boost::asio::awaitable<nlohmann::json> call(GitHubContext& context, std::string tool, nlohmann::json args);

}  // namespace zanvel::github::read
