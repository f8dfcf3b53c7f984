#include "core/github/http.h"

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/github/sign_in.h"
#include "core/http/client.h"
#include "core/http/method_name.h"
#include "core/json/reader.h"
#include "core/util/child_run.h"
#include "core/util/utf8.h"

namespace zanvel::github::http {
namespace {

namespace asio = boost::asio;

bool header_safe(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

std::expected<std::string, GitHubError> request_url(std::string_view api_base, std::string_view path,
                                                    const QueryPairs& query) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string joined = std::string(api_base) + "/" + std::string(path);
  auto parsed = boost::urls::parse_uri(joined);
  if (!parsed) return std::unexpected(GitHubError{parsed.error().message(), std::nullopt});
  boost::urls::url url(*parsed);
  if (!query.empty()) url.set_encoded_query(form_query(query));
  return std::string(url.buffer());
}

std::expected<Json, GitHubError> read_reply(const zanvel::http::Response& response) {
  if (response.status < 200 || response.status > 299) return std::unexpected(status_error(response.status, response.body));
  if (response.body.empty()) return Json::object();
  auto parsed = json::parse_sorted(response.body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return std::unexpected(GitHubError{parsed.error().to_string(), std::nullopt});
  return std::move(*parsed);
}

asio::awaitable<std::shared_ptr<const zanvel::http::Client>> client_of(GitHubContext& context) {
  const auto executor = co_await asio::this_coro::executor;
  const std::lock_guard lock(context.mutex);
  if (!context.http) context.http = std::make_shared<const zanvel::http::Client>(executor);
  co_return context.http;
}

GitHubError unexpected_reply() { return GitHubError{"unexpected reply", std::nullopt}; }

}  // namespace

std::string form_query(const QueryPairs& pairs) {
  const auto encode = [](std::string& out, std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
          c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
      }
    }
  };
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(out, key);
    out += '=';
    encode(out, value);
  }
  return out;
}

GitHubError status_error(long status, std::string_view body) {
  std::string detail = fmt::format("HTTP {}", status);
  auto parsed = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (parsed && parsed->is_object()) {
    const auto message = parsed->find("message");
    if (message != parsed->end() && message->is_string()) detail = message->get<std::string>();
  }
  const auto code = static_cast<std::uint16_t>(status);
  if (status == 404) return {detail + ": it doesn't exist or the token can't see it", code};
  if (status == 403) {
    if (files::ascii_lower(detail).find("rate limit") != std::string::npos) {
      return {"rate limited, try again in a few minutes", code};
    }
    return {detail + ": it doesn't exist or the token can't see it", code};
  }
  if (status == 401) return {"the token was refused (" + detail + "); reconnect GitHub", code};
  return {detail, code};
}

asio::awaitable<std::expected<Json, GitHubError>> send(GitHubContext& context, std::string method, std::string path,
                                                       QueryPairs query, std::optional<Json> body) {
  const auto token = co_await resolve_token(context);
  if (!token) co_return std::unexpected(GitHubError{"GitHub isn't connected", std::nullopt});
  auto url = request_url(context.api_base, path, query);
  if (!url) co_return std::unexpected(url.error());
  if (!zanvel::http::is_method_name(method)) co_return std::unexpected(GitHubError{"invalid HTTP method", std::nullopt});
  if (!header_safe(token->token)) {
    co_return std::unexpected(GitHubError{"the token holds characters a header can't carry", std::nullopt});
  }
  zanvel::http::Request request;
  request.method = std::move(method);
  request.url = std::move(*url);
  request.timeout = kRequestLimit;
  request.connect_timeout = kConnectLimit;
  request.headers = {{"Authorization", "Bearer " + token->token},
                     {"Accept", "application/vnd.github+json"},
                     {"X-GitHub-Api-Version", "2022-11-28"},
                     {"User-Agent", "Zanvel"}};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body->dump();
  }
  const auto client = co_await client_of(context);
  auto response = co_await client->send(std::move(request));
  if (!response) {
    const zanvel::http::HttpErrorKind kind = response.error().kind;
    const bool unreachable = kind == zanvel::http::HttpErrorKind::Connect || kind == zanvel::http::HttpErrorKind::Timeout;
    co_return std::unexpected(GitHubError{response.error().message, std::nullopt, unreachable});
  }
  co_return read_reply(*response);
}

asio::awaitable<std::expected<Json, GitHubError>> get_object(GitHubContext& context, std::string path,
                                                             QueryPairs query) {
  auto reply = co_await send(context, "GET", std::move(path), std::move(query), std::nullopt);
  if (reply && !reply->is_object()) co_return std::unexpected(unexpected_reply());
  co_return reply;
}

asio::awaitable<std::expected<Json, GitHubError>> get_array(GitHubContext& context, std::string path,
                                                            QueryPairs query) {
  auto reply = co_await send(context, "GET", std::move(path), std::move(query), std::nullopt);
  if (reply && !reply->is_array()) co_return std::unexpected(unexpected_reply());
  co_return reply;
}

asio::awaitable<std::expected<std::string, GitHubError>> viewer_login(GitHubContext& context) {
  const auto token = co_await resolve_token(context);
  {
    const std::lock_guard lock(context.mutex);
    if (context.state.login && token && context.state.login_token == token->token) co_return *context.state.login;
  }
  auto user = co_await get_object(context, "user", {});
  if (!user) co_return std::unexpected(user.error());
  const auto login = user->find("login");
  if (login == user->end() || !login->is_string()) {
    co_return std::unexpected(GitHubError{"GitHub didn't say who the token belongs to", std::nullopt});
  }
  const std::lock_guard lock(context.mutex);
  context.state.login = login->get<std::string>();
  context.state.login_token = token ? std::optional<std::string>(token->token) : std::nullopt;
  co_return *context.state.login;
}

asio::awaitable<std::optional<std::string>> gh_auth_token(std::string web_host) {
  util::ChildRun run{.argv = {"gh", "auth", "token", "--hostname", std::move(web_host)}};
  auto exit = co_await util::run_child(std::move(run), kGhTokenLimit);
  if (!exit || exit->code != 0) co_return std::nullopt;
  const std::string text(files::trim_unicode(util::utf8_lossy(exit->output)));
  if (text.empty()) co_return std::nullopt;
  co_return text;
}

}  // namespace zanvel::github::http
