// The browser sign-in on the account service, without the window shell: the sign-in page address
// with a one-time state and a PKCE challenge, the check of the "zanvel://auth" link that comes
// back, the code exchange with the gateway, and the access check that follows. Safe to call from
// any thread; the account's lock is held only for the pending sign-in's short steps.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_service.h"

namespace zanvel::signin {

namespace asio = boost::asio;

inline constexpr std::int64_t kPendingSeconds = 1800;

// Resolves the gateway, draws the state and the verifier, stores the pending sign-in (good for
// 30 minutes, replacing any earlier one) and gives the sign-in page's address:
// <gateway>/signin?state=…&response_type=code&client_id=zanvel-desktop&redirect_uri=zanvel://auth
// &code_challenge=…&code_challenge_method=S256.
struct SignInPage {
  std::string url;
  std::string state;
};
std::expected<SignInPage, account::AccountError> begin_sign_in(account::AccountService& account);

// Drops the pending sign-in that carries `state` (the browser did not open).
void forget_pending(account::AccountService& account, std::string_view state);

// What an accepted link hands to the code exchange.
struct CodeGrant {
  std::string code;
  std::string verifier;
};

// The link's scheme is exactly "zanvel" and its host exactly "auth"; a pending sign-in exists and
// has not expired; "state" (once) equals it byte for byte, compared in full; "code" (once) is not
// empty; and no "refresh_token" rides in the link. None refuses it; nothing changes either way.
std::optional<CodeGrant> accept_link(account::AccountService& account, std::string_view link);

// POSTs the code and the verifier to <gateway>/v1/signin/token and reads "refresh_token" (not
// empty) and the optional "email" of the reply.
asio::awaitable<std::expected<account::Credentials, account::AccountError>> exchange_code(
    account::AccountService& account, CodeGrant grant);

// The whole callback: accept_link, exchange_code, save and apply the credentials, then the
// access check; each outcome logged with "signin: " (and "account: " for the save).
asio::awaitable<void> complete_sign_in(std::shared_ptr<account::AccountService> account, std::string link);

// Logs "signin: access check ok (<status>)" or "signin: access check failed: <message>".
asio::awaitable<void> run_access_check(std::shared_ptr<account::AccountService> account);

}  // namespace zanvel::signin
