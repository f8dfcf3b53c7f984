// Connecting a Google account to the calendar: the client chosen by the account's domain, the
// authorization-code flow with PKCE in the user's browser and a loopback redirect, the code
// exchange, the signed-in address, and the account and refresh token saved in the secret store.
// Every answer is {"done": text} or {"error": text}. Asynchronous on the caller's task.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/accounts.h"
#include "core/calendar/context.h"

namespace zanvel::calendar::oauth {

using Json = nlohmann::json;

// `length` characters of "A-Za-z0-9-._~", each a fresh random byte modulo 66; none when the
// random source fails.
std::optional<std::string> random_verifier(std::size_t length);

// The domain a sign-in is for: the hint's domain, else the given domain, else the one client
// domain without a connected account; none otherwise. `hint` and `domain` are lower case.
std::optional<std::string> choose_domain(CalendarContext& context, const std::optional<std::string>& hint,
                                         const std::optional<std::string>& domain);

struct AuthorizationRequest {
  std::string client_id;
  std::string redirect_uri;
  std::string challenge;
  std::string state;
  std::optional<std::string> login_hint;
  std::optional<std::string> hosted_domain;
};

// The consent page's address with the request's parameters after any query it already has;
// none when `auth_url` does not parse.
std::optional<std::string> authorization_url(std::string_view auth_url, const AuthorizationRequest& request);

// The whole sign-in, after a reload of the store. `login_hint` and `domain` are trimmed and
// lower-cased; empty ones count as absent.
boost::asio::awaitable<Json> connect_account(CalendarContext& context, std::optional<std::string> login_hint,
                                             std::optional<std::string> domain);

// The browser round trip and the exchange, for a chosen client.
boost::asio::awaitable<Json> authorize(CalendarContext& context, GoogleClient client,
                                       std::optional<std::string> login_hint, std::optional<std::string> domain);

// Turns the authorization code into a saved account.
boost::asio::awaitable<Json> exchange_code(CalendarContext& context, GoogleClient client, std::string code,
                                           std::string verifier, std::string redirect_uri);

// The lower-cased "email" claim of a token reply's id_token; none without one.
std::optional<std::string> id_token_email(const Json& token_reply);

}  // namespace zanvel::calendar::oauth
