// github_comment: posts a comment in the user's name only after they said yes to exactly this
// call; the first call returns the question the model must ask.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/github/context.h"

namespace zanvel::github::issue {

boost::asio::awaitable<nlohmann::json> comment(GitHubContext& context, std::string ref, std::string text);

}  // namespace zanvel::github::issue
