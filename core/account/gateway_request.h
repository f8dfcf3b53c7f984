// Requests to the gateway and the context service with the account's bearer: the address from
// "gatewayURL" / "contextURL" (or the built-in one), the credential guard, the ID token, then the
// sealed exchange with its status judged.
// Safe to call from any thread; nothing here holds the account's lock while it waits.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_service.h"
#include "core/account/sealed_exchange.h"

namespace zanvel::account {

enum class AccessStatus { Approved, Waitlist };

// "Approved" or "Waitlist".
std::string_view access_status_name(AccessStatus status);

// POSTs `body` (none: no body and no Content-Type) to the route below "v1/"; a status of 200-299
// gives the reply body.
asio::awaitable<std::expected<std::string, AccountError>> connect_gateway(AccountService& account, std::string route,
                                                                          std::optional<std::string> body,
                                                                          std::chrono::milliseconds timeout);

// The same POST answered as an open stream once the status is exactly 200.
asio::awaitable<std::expected<http::ResponseStream, AccountError>> connect_gateway_stream(
    AccountService& account, std::string route, std::string body, std::chrono::milliseconds timeout);

// A context-service request ("contextURL" or the built-in address, label "Cloud context").
asio::awaitable<std::expected<std::string, AccountError>> connect_context(AccountService& account,
                                                                          ServiceRequest request);

// Asks the gateway whether the signed-in account may use the cloud ("access"), stores the answer
// and publishes it. NotSignedIn without any request when there are no credentials.
asio::awaitable<std::expected<AccessStatus, AccountError>> check_access(AccountService& account);

// Sends an invitation ("invites/send") and stores the count left and the invitations sent that
// the gateway reports; an unreadable reply leaves them as they were.
asio::awaitable<std::expected<void, AccountError>> send_invite(AccountService& account, std::string email);

// The invitations of an "invites/send" reply; none when the reply is not a JSON object.
std::optional<provider::InvitesState> read_invites(std::string_view reply);

}  // namespace zanvel::account
