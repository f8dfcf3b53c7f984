// Which token reaches GitHub: the saved "github-token" always wins, else gh's sign-in, asked once
// until a reset. Saving a pasted token tries it with GitHub first; github_connect checks the
// connection or opens the token page.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/github/context.h"

namespace zanvel::github {

enum class TokenSource { Saved, Cli };

struct ResolvedToken {
  std::string token;
  TokenSource source;
};

boost::asio::awaitable<std::optional<ResolvedToken>> resolve_token(GitHubContext& context);

// Forgets the gh token and the login.
void reset_cached_sign_in(GitHubContext& context);
void forget_login(GitHubContext& context);

// Forgets the looked-up gh token when gh's sign-in stamp differs from the one taken before it was
// looked up, so that the next resolve asks gh again.
void forget_changed_gh_sign_in(GitHubContext& context);

// gh's sign-in files (hosts.yml and config.yml in GH_CONFIG_DIR, else $XDG_CONFIG_HOME/gh, else
// ~/.config/gh) by size, change time and inode, with the token variables gh reads (hashed, never
// their text): `gh auth login`, `logout`, `switch` and `refresh` rewrite those files.
std::string gh_sign_in_stamp();

// Why a token's check failed: "Could not reach GitHub: <reason>" when GitHub was not reached,
// else "GitHub refused the token: <reason>".
std::string token_check_failure(const GitHubError& error);

// Stores the trimmed token once GitHub accepted it; the error text otherwise, with the previous
// token back. An empty text removes the saved token.
boost::asio::awaitable<std::expected<void, std::string>> save_token(GitHubContext& context, std::string token);

// The github_connect tool's reply.
boost::asio::awaitable<nlohmann::json> connect(GitHubContext& context);

}  // namespace zanvel::github
