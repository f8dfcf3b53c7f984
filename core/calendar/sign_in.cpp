#include "core/calendar/sign_in.h"

#include <algorithm>

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "core/calendar/gate.h"
#include "core/calendar/http.h"
#include "core/calendar/redirect.h"
#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/log/log.h"
#include "core/secrets/secret_store.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "core/util/pkce.h"

namespace zanvel::calendar::oauth {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kVerifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kUnfinished = "Google sign-in didn't finish within 3 minutes.";

Json done(std::string text) { return Json{{"done", std::move(text)}}; }
Json failed(std::string text) { return Json{{"error", std::move(text)}}; }

// Built outside the coroutines: g++ 12 cannot place the string literals of a braced initializer
// in a coroutine frame.
http::Pairs code_pairs(std::string code, std::string verifier, const GoogleClient& client, std::string redirect_uri) {
  return {{"grant_type", "authorization_code"}, {"code", std::move(code)},
          {"code_verifier", std::move(verifier)}, {"client_id", client.client_id},
          {"client_secret", client.client_secret}, {"redirect_uri", std::move(redirect_uri)}};
}

http::Pairs one_result() { return {{"maxResults", "1"}}; }

// application/x-www-form-urlencoded as a URL's query writes it.
void append_form_value(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       c == '*' || c == '-' || c == '.' || c == '_';
    if (plain) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
}

std::optional<std::string> cleaned(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string lowered = files::to_lower(files::trim_unicode(*text));
  if (lowered.empty()) return std::nullopt;
  return lowered;
}

std::string no_client_message(const std::optional<std::string>& domain) {
  std::string message = "Zanvel has no Google sign-in client";
  if (domain && !domain->empty()) message += " for " + *domain;
  message += " yet. Set one up first: Zanvel --set-google-client <downloaded client file> <Workspace domain, or " +
             std::string(kConsumerDomain) + ">.";
  return message;
}

std::optional<std::string> string_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string missing_grant_reason(const Json& reply) {
  if (reply.is_object() && reply.contains("error_description")) {
    return string_member(reply, "error_description").value_or("unknown");
  }
  return string_member(reply, "error").value_or("unknown");
}

// The address that signed in: the id_token's claim, else the primary calendar's title.
asio::awaitable<std::expected<std::string, std::string>> signed_in_account(CalendarContext& context,
                                                                           const Json& token_reply,
                                                                           std::string access_token) {
  if (auto email = id_token_email(token_reply)) co_return std::move(*email);
  auto calendar = co_await http::send_json(context, std::move(access_token), "GET", "events", one_result(), std::nullopt);
  if (!calendar) co_return std::unexpected("Google sign-in failed: " + calendar.error().message);
  co_return files::to_lower(string_member(*calendar, "summary").value_or(""));
}

std::expected<void, std::string> save_account(CalendarContext& context, const std::string& account,
                                              const std::string& refresh_token) {
  if (auto stored = context.secrets->set(secret_name(kRefreshPrefix, account), refresh_token); !stored) {
    return std::unexpected(stored.error().message);
  }
  auto accounts = read_account_list(*context.secrets);
  accounts.push_back(account);
  return save_account_list(context, accounts);
}
}  // namespace

std::optional<std::string> random_verifier(std::size_t length) {
  auto bytes = util::random_bytes(length);
  if (!bytes) return std::nullopt;
  std::string text;
  text.reserve(length);
  for (const char byte : *bytes) text += kVerifierAlphabet[static_cast<unsigned char>(byte) % kVerifierAlphabet.size()];
  return text;
}

std::optional<std::string> choose_domain(CalendarContext& context, const std::optional<std::string>& hint,
                                         const std::optional<std::string>& domain) {
  if (hint) return domain_of(*hint);
  if (domain) return domain;
  std::vector<std::string> taken;
  for (const auto& account : connected_accounts(context)) taken.push_back(domain_of(account));
  std::vector<std::string> open;
  for (auto& candidate : split_list(context.secrets->get(kClientDomainsKey).value_or(""))) {
    if (std::ranges::find(taken, candidate) == taken.end()) open.push_back(std::move(candidate));
  }
  if (open.size() != 1) return std::nullopt;
  return open.front();
}

std::optional<std::string> authorization_url(std::string_view auth_url, const AuthorizationRequest& request) {
  const auto parsed = boost::urls::parse_uri(auth_url);
  if (!parsed) return std::nullopt;
  std::vector<std::pair<std::string_view, std::string_view>> pairs{
      {"client_id", request.client_id},
      {"redirect_uri", request.redirect_uri},
      {"response_type", "code"},
      {"scope", kScope},
      {"code_challenge", request.challenge},
      {"code_challenge_method", "S256"},
      {"access_type", "offline"},
      {"prompt", "consent"},
      {"state", request.state},
  };
  if (request.login_hint) pairs.emplace_back("login_hint", *request.login_hint);
  if (request.hosted_domain && *request.hosted_domain != kConsumerDomain) pairs.emplace_back("hd", *request.hosted_domain);
  std::string query(parsed->encoded_query());
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += name;
    query += '=';
    append_form_value(query, value);
  }
  boost::urls::url url(*parsed);
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

std::optional<std::string> id_token_email(const Json& token_reply) {
  const auto token = string_member(token_reply, "id_token");
  if (!token) return std::nullopt;
  const auto first_dot = token->find('.');
  const auto second_dot = token->find('.', first_dot == std::string::npos ? first_dot : first_dot + 1);
  if (first_dot == std::string::npos || second_dot == std::string::npos) return std::nullopt;
  const auto payload = util::base64_decode(std::string_view(*token).substr(first_dot + 1, second_dot - first_dot - 1),
                                           util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  if (!payload) return std::nullopt;
  auto claims = json::parse_sorted(*payload, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!claims) return std::nullopt;
  auto email = string_member(*claims, "email");
  if (!email || email->find('@') == std::string::npos) return std::nullopt;
  return files::to_lower(files::trim_unicode(*email));
}

asio::awaitable<Json> connect_account(CalendarContext& context, std::optional<std::string> login_hint,
                                      std::optional<std::string> domain) {
  login_hint = cleaned(std::move(login_hint));
  domain = cleaned(std::move(domain));
  context.secrets->reload();
  const auto chosen = choose_domain(context, login_hint, domain);
  auto client = client_credentials(context, chosen.value_or(""));
  if (!client) co_return failed(no_client_message(chosen));
  co_return co_await authorize(context, std::move(*client), std::move(login_hint), chosen);
}

asio::awaitable<Json> authorize(CalendarContext& context, GoogleClient client, std::optional<std::string> login_hint,
                                std::optional<std::string> domain) {
  const auto verifier = random_verifier(64);
  if (!verifier) co_return failed("Could not generate sign-in verifier.");
  const auto state = random_verifier(24);
  if (!state) co_return failed("Could not generate sign-in state.");
  auto listener = RedirectListener::start(co_await asio::this_coro::executor, *state);
  if (!listener) co_return failed("Could not listen for Google's reply on this computer.");
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string((*listener)->port());
  const auto url = authorization_url(
      context.endpoints.auth_url,
      {client.client_id, redirect_uri, util::code_challenge(*verifier), *state, login_hint, domain});
  if (!url) co_return failed("Invalid Google OAuth URL.");
  if (auto opened = open_link(context, *url); !opened) {
    (*listener)->stop();
    co_return failed("Could not open browser for Google sign-in: " + opened.error());
  }
  const auto code = co_await (*listener)->wait(context.sign_in_wait.value_or(kDefaultSignInWait));
  if (!code) co_return failed(std::string(kUnfinished));
  co_return co_await exchange_code(context, std::move(client), *code, *verifier, redirect_uri);
}

asio::awaitable<Json> exchange_code(CalendarContext& context, GoogleClient client, std::string code,
                                    std::string verifier, std::string redirect_uri) {
  auto pairs = code_pairs(std::move(code), std::move(verifier), client, std::move(redirect_uri));
  auto reply = co_await http::post_form(context, context.endpoints.token_url, std::move(pairs));
  if (!reply) co_return failed("Google sign-in failed: " + reply.error());
  const auto refresh_token = string_member(*reply, "refresh_token");
  if (!refresh_token) co_return failed("Google didn't return a lasting sign-in: " + missing_grant_reason(*reply));
  auto access_token = string_member(*reply, "access_token");
  if (!access_token) co_return failed("Google didn't return a lasting sign-in: missing access_token");
  auto account = co_await signed_in_account(context, *reply, *access_token);
  if (!account) co_return failed(account.error());
  if (account->find('@') == std::string::npos) {
    co_return failed("Signed in, but Google didn't say which calendar it is. Try again.");
  }
  if (auto saved = save_account(context, *account, *refresh_token); !saved) {
    co_return failed("Could not save the Google sign-in: " + saved.error());
  }
  gate::remember_token(context, *account, std::move(*access_token), gate::lifetime_of(*reply));
  log::write_line("google-calendar: connected " + *account);
  co_return done("Google Calendar " + *account + " is connected.");
}

}  // namespace zanvel::calendar::oauth
