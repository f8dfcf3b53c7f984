// github_read: one issue or pull request read in depth, with its latest comments and, for a pull
// request, its merge state, size and CI verdict.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/github/context.h"

namespace zanvel::github::issue {

// Comments returned at most; the body and comment clip lengths.
inline constexpr std::size_t kLatestComments = 8;
inline constexpr std::size_t kBodyChars = 4000;
inline constexpr std::size_t kCommentChars = 1200;

// "passing", "failing", "pending" or "none" from the check runs and the combined status.
std::string checks_verdict(const nlohmann::json& check_runs, const nlohmann::json& status);

boost::asio::awaitable<std::expected<nlohmann::json, GitHubError>> read_item(GitHubContext& context, std::string ref);

}  // namespace zanvel::github::issue
