#include "core/github/sign_in.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/connections/services.h"
#include "core/files/unicode_text.h"
#include "core/github/http.h"
#include "core/log/log.h"
#include "core/secrets/secret_store.h"

namespace zanvel::github {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

constexpr std::string_view kNoOpener = "Browser opener is not wired in this environment.";

std::optional<std::string> saved_token(GitHubContext& context) {
  if (!context.secrets) return std::nullopt;
  auto value = context.secrets->get(kTokenSecret);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

void store_token(GitHubContext& context, std::string_view token) {
  if (context.secrets) (void)context.secrets->set(kTokenSecret, token);
}

std::expected<void, std::string> open_link(GitHubContext& context, const std::string& link) {
  if (!context.browser) return std::unexpected(std::string(kNoOpener));
  auto opened = context.browser->open(link);
  if (!opened) return std::unexpected(opened.error());
  if (*opened != 0) return std::unexpected("the link handler exited with " + std::to_string(*opened));
  return {};
}

Json open_token_page(GitHubContext& context) {
  const std::string page = "https://" + context.web_host + "/settings/personal-access-tokens/new";
  if (!boost::urls::parse_uri(page)) return Json{{"error", "Invalid GitHub token URL."}};
  auto opened = open_link(context, page);
  if (!opened) return Json{{"error", "Could not open GitHub's token page: " + opened.error()}};
  return Json{{"done", "Opened GitHub's token page."},
              {"next",
               "Tell the user to make a token (read access to notifications, issues and pull requests; write to "
               "issues and pull requests only if they want Zanvel to comment) and paste it in Dashboard \u2192 "
               "Connections \u2192 GitHub. Running gh auth login in Terminal works too."}};
}

}  // namespace

asio::awaitable<std::optional<ResolvedToken>> resolve_token(GitHubContext& context) {
  if (auto saved = saved_token(context)) co_return ResolvedToken{std::move(*saved), TokenSource::Saved};
  std::optional<std::optional<std::string>> cached;
  {
    const std::lock_guard lock(context.mutex);
    cached = context.state.cli_token;
  }
  if (!cached) {
    std::optional<std::string> stamp;
    if (context.gh_stamp) stamp = context.gh_stamp();
    std::optional<std::string> looked_up;
    if (context.gh) looked_up = co_await context.gh();
    const std::lock_guard lock(context.mutex);
    context.state.cli_token = looked_up;
    context.state.cli_stamp = std::move(stamp);
    cached = looked_up;
  }
  if (!*cached || (*cached)->empty()) co_return std::nullopt;
  co_return ResolvedToken{**cached, TokenSource::Cli};
}

void reset_cached_sign_in(GitHubContext& context) {
  const std::lock_guard lock(context.mutex);
  context.state.cli_token.reset();
  context.state.cli_stamp.reset();
  context.state.login.reset();
  context.state.login_token.reset();
}

void forget_login(GitHubContext& context) {
  const std::lock_guard lock(context.mutex);
  context.state.login.reset();
  context.state.login_token.reset();
}

void forget_changed_gh_sign_in(GitHubContext& context) {
  if (!context.gh_stamp) return;
  const std::string stamp = context.gh_stamp();
  const std::lock_guard lock(context.mutex);
  if (context.state.cli_token && context.state.cli_stamp != stamp) {
    context.state.cli_token.reset();
    context.state.cli_stamp.reset();
  }
}

std::string gh_sign_in_stamp() {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* own = std::getenv("GH_CONFIG_DIR"); own != nullptr && *own != '\0') {
    folder = own;
  } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    folder = fs::path(config) / "gh";
  } else if (const char* home = std::getenv("HOME"); home != nullptr) {
    folder = fs::path(home) / ".config" / "gh";
  }
  std::string stamp = folder.string();
  for (const char* name : {"hosts.yml", "config.yml"}) {
    struct stat seen {};
    const fs::path file = folder / name;
    if (::stat(file.c_str(), &seen) != 0) {
      stamp += fmt::format("|{}:none", name);
      continue;
    }
    stamp += fmt::format("|{}:{}:{}:{}.{}:{}.{}", name, seen.st_ino, seen.st_size, seen.st_mtim.tv_sec,
                         seen.st_mtim.tv_nsec, seen.st_ctim.tv_sec, seen.st_ctim.tv_nsec);
  }
  for (const char* variable : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN"}) {
    const char* value = std::getenv(variable);
    stamp += value == nullptr ? fmt::format("|{}:unset", variable)
                              : fmt::format("|{}:{}", variable, std::hash<std::string_view>{}(value));
  }
  return stamp;
}

std::string token_check_failure(const GitHubError& error) {
  return (error.unreachable ? "Could not reach GitHub: " : "GitHub refused the token: ") + error.message;
}

asio::awaitable<std::expected<void, std::string>> save_token(GitHubContext& context, std::string token) {
  const std::string trimmed(files::trim_unicode(token));
  if (trimmed.empty()) {
    store_token(context, "");
    forget_login(context);
    co_return std::expected<void, std::string>{};
  }
  const std::string previous = context.secrets ? context.secrets->get(kTokenSecret).value_or("") : "";
  store_token(context, trimmed);
  forget_login(context);
  auto login = co_await http::viewer_login(context);
  if (login) {
    log::write_line("github: connected as " + *login);
    co_return std::expected<void, std::string>{};
  }
  store_token(context, previous);
  forget_login(context);
  co_return std::unexpected(token_check_failure(login.error()));
}

asio::awaitable<Json> connect(GitHubContext& context) {
  reset_cached_sign_in(context);
  const auto token = co_await resolve_token(context);
  if (!token) co_return open_token_page(context);
  auto login = co_await http::viewer_login(context);
  if (!login && login.error().unreachable) {
    co_return Json{{"error", "A GitHub token is there but GitHub could not be reached: " + login.error().message + "."}};
  }
  if (!login) {
    co_return Json{{"error", "A GitHub token is there but GitHub refused it: " + login.error().message +
                                 ". Ask the user to paste a new token in Dashboard \u2192 Connections."}};
  }
  const std::string via = token->source == TokenSource::Cli ? " through the GitHub CLI sign-in" : "";
  co_return Json{{"done", "GitHub is connected as " + *login + via + "."}};
}

}  // namespace zanvel::github
