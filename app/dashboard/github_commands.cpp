#include "app/dashboard/connections_page.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/github/http.h"
#include "core/github/sign_in.h"
#include "core/log/log.h"
#include "core/secrets/secret_store.h"
#include "core/util/text.h"

namespace zanvel::dashboard {
namespace {

std::shared_ptr<github::GitHubContext> github_of(const DashboardState& dash) {
  if (!dash.services || !dash.services->connections) return nullptr;
  return std::dynamic_pointer_cast<github::GitHubContext>(dash.services->connections->github);
}

// A context that offers GitHub only `token`, beside the live one.
std::shared_ptr<github::GitHubContext> probe_for(const github::GitHubContext& live, std::string token) {
  auto probe = std::make_shared<github::GitHubContext>();
  probe->api_base = live.api_base;
  probe->web_host = live.web_host;
  probe->http = live.http;
  probe->gh = [token = std::move(token)]() -> boost::asio::awaitable<std::optional<std::string>> { co_return token; };
  return probe;
}

}  // namespace

boost::asio::awaitable<commands::CommandResult> save_github_token(std::shared_ptr<DashboardState> dash, std::string token) {
  auto context = github_of(*dash);
  if (!context || !context->secrets) co_return std::unexpected(std::string("GitHub is not available"));
  OneAtATime::Pass pass = co_await dash->github_saves->enter();
  const std::string trimmed(util::trim_whitespace(token));
  if (trimmed.empty()) {
    (void)context->secrets->set(github::kTokenSecret, "");
    github::forget_login(*context);
    co_return nullptr;
  }
  auto probe = probe_for(*context, trimmed);
  auto login = co_await github::http::viewer_login(*probe);
  if (!login) co_return nlohmann::ordered_json(github::token_check_failure(login.error()));
  if (auto stored = context->secrets->set(github::kTokenSecret, trimmed); !stored) {
    co_return nlohmann::ordered_json("GitHub token not saved: " + stored.error().message);
  }
  github::forget_login(*context);
  log::write_line("github: connected as " + *login);
  co_return nullptr;
}

boost::asio::awaitable<commands::CommandResult> disconnect_github(std::shared_ptr<DashboardState> dash) {
  if (auto context = github_of(*dash); context && context->secrets) {
    OneAtATime::Pass pass = co_await dash->github_saves->enter();
    (void)context->secrets->set(github::kTokenSecret, "");
    github::forget_login(*context);
    log::write_line("github: disconnected");
  }
  co_return co_await connections_view(std::move(dash));
}

}  // namespace zanvel::dashboard
