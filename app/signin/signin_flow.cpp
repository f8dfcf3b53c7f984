#include "app/signin/signin_flow.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/util/pkce.h"
#include "core/account/form.h"
#include "core/account/gateway_request.h"
#include "core/json/reader.h"
#include "core/log/log.h"
#include "core/util/crypto.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::signin {
namespace {

using account::AccountError;
using account::AccountErrorKind;
namespace urls = boost::urls;

constexpr std::string_view kClientId = "zanvel-desktop";
constexpr std::string_view kRedirectUri = "zanvel://auth";

std::expected<urls::url, AccountError> gateway_base(const account::AccountService& account) {
  auto base = account::url_or_default(account.settings(), "gatewayURL", deployment::kGatewayUrl);
  if (!base) return std::unexpected(AccountError(AccountErrorKind::GatewayNotConfigured));
  return *base;
}

// The value of a key that occurs exactly once, form-decoded.
std::optional<std::string> single_value(const urls::url_view& link, std::string_view key) {
  urls::encoding_opts options;
  options.space_as_plus = true;
  std::optional<std::string> found;
  for (auto param : link.params(options)) {
    if (param.key != key) continue;
    if (found) return std::nullopt;
    found = param.has_value ? param.value : std::string();
  }
  return found;
}

bool has_key(const urls::url_view& link, std::string_view key) {
  for (auto param : link.params()) {
    if (param.key == key) return true;
  }
  return false;
}

// Compares every byte, so the time taken does not tell how much of a guess was right.
bool same_state(std::string_view given, std::string_view pending) {
  if (given.size() != pending.size()) return false;
  unsigned char differences = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    differences |= static_cast<unsigned char>(given[i] ^ pending[i]);
  }
  return differences == 0;
}

std::expected<account::Credentials, AccountError> read_grant_reply(const std::string& body) {
  auto parsed = json::parse_ordered(body);
  if (parsed && parsed->is_object()) {
    auto token = parsed->find("refresh_token");
    auto email = parsed->find("email");
    if (token != parsed->end() && token->is_string() && !token->get<std::string>().empty()) {
      account::Credentials credentials{token->get<std::string>(), std::nullopt};
      if (email != parsed->end() && email->is_string() && !email->get<std::string>().empty()) {
        credentials.email = email->get<std::string>();
      }
      return credentials;
    }
  }
  return std::unexpected(AccountError::transport("Zanvel gateway", "the sign-in reply holds no refresh token"));
}

http::Request code_request(std::string url, const CodeGrant& grant) {
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = account::form_body({{"grant_type", "authorization_code"},
                                     {"code", grant.code},
                                     {"redirect_uri", std::string(kRedirectUri)},
                                     {"client_id", std::string(kClientId)},
                                     {"code_verifier", grant.verifier}});
  request.timeout = std::chrono::seconds(30);
  request.connect_timeout = std::chrono::seconds(15);
  return request;
}

}  // namespace

std::expected<SignInPage, AccountError> begin_sign_in(account::AccountService& account) {
  auto base = gateway_base(account);
  if (!base) return std::unexpected(base.error());
  auto random = util::random_bytes(32);
  auto pkce = util::new_pkce();
  if (!random || !pkce) return std::unexpected(AccountError(AccountErrorKind::RandomUnavailable));
  std::string state = util::hex_lower(*random);
  std::string page(base->buffer());
  if (!page.ends_with('/')) page.push_back('/');
  page += "signin";
  auto parsed = urls::parse_absolute_uri(page);
  if (!parsed) return std::unexpected(AccountError(AccountErrorKind::InvalidGatewayAddress));
  std::string query = account::form_body({{"state", state},
                                          {"response_type", "code"},
                                          {"client_id", std::string(kClientId)},
                                          {"redirect_uri", std::string(kRedirectUri)},
                                          {"code_challenge", pkce->challenge},
                                          {"code_challenge_method", "S256"}});
  page += (parsed->has_query() ? "&" : "?") + query;
  std::int64_t expires = account.clock().now() + kPendingSeconds * account::kTicksPerSecond;
  auto locked = account.lock();
  locked->pending_sign_in = account::PendingSignIn{state, std::move(pkce->verifier), expires};
  return SignInPage{std::move(page), std::move(state)};
}

void forget_pending(account::AccountService& account, std::string_view state) {
  auto locked = account.lock();
  if (locked->pending_sign_in && locked->pending_sign_in->state == state) locked->pending_sign_in.reset();
}

std::optional<CodeGrant> accept_link(account::AccountService& account, std::string_view link) {
  auto parsed = urls::parse_absolute_uri(util::trim_whitespace(link));
  if (!parsed) return std::nullopt;
  std::int64_t now = account.clock().now();
  auto state = single_value(*parsed, "state");
  auto code = single_value(*parsed, "code");
  if (parsed->scheme() != "zanvel" || parsed->encoded_host() != "auth" || !state || !code || code->empty() ||
      has_key(*parsed, "refresh_token")) {
    return std::nullopt;
  }
  auto locked = account.lock();
  const auto& pending = locked->pending_sign_in;
  if (!pending || now >= pending->expires || !same_state(*state, pending->state)) return std::nullopt;
  return CodeGrant{std::move(*code), pending->code_verifier};
}

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<std::expected<account::Credentials, AccountError>> exchange_code(account::AccountService& account,
                                                                                 CodeGrant grant) {
  auto base = gateway_base(account);
  if (!base) co_return std::unexpected(base.error());
  auto target = account::service_url(base->buffer(), "signin/token");
  if (!target) co_return std::unexpected(target.error());
  auto reply = co_await account.sealed().send(code_request(std::string(target->buffer()), grant));
  if (!reply) co_return std::unexpected(AccountError::transport("Zanvel gateway", reply.error().message));
  if (reply->status < 200 || reply->status > 299) {
    co_return std::unexpected(account::service_error("Zanvel gateway", reply->status, reply->body));
  }
  co_return read_grant_reply(reply->body);
}
#pragma GCC diagnostic pop

asio::awaitable<void> complete_sign_in(std::shared_ptr<account::AccountService> account, std::string link) {
  auto grant = accept_link(*account, link);
  if (!grant) {
    log::write_line("signin: callback refused (invalid or unmatched state)");
    co_return;
  }
  auto credentials = co_await exchange_code(*account, std::move(*grant));
  if (!credentials) {
    log::write_line("signin: callback error: " + credentials.error().message());
    co_return;
  }
  if (auto applied = account->apply_sign_in(*credentials); !applied) {
    log::write_line("account: could not save the sign-in: " + applied.error().message());
    log::write_line("signin: callback error: " + applied.error().message());
    co_return;
  }
  log::write_line("signin: callback accepted");
  co_await run_access_check(std::move(account));
}

asio::awaitable<void> run_access_check(std::shared_ptr<account::AccountService> account) {
  auto status = co_await account::check_access(*account);
  if (status) {
    log::write_line(fmt::format("signin: access check ok ({})", account::access_status_name(*status)));
  } else {
    log::write_line("signin: access check failed: " + status.error().message());
  }
}

}  // namespace zanvel::signin
