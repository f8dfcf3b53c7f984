// The access tokens of the connected accounts: a cached token while more than a minute is left,
// else a fresh one from the account's refresh token; and the disconnect of an account.
// Asynchronous on the caller's task; the context's lock is held only to read or change the cache.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"

namespace zanvel::calendar::gate {

// How long before its expiry a cached token is renewed.
inline constexpr std::chrono::seconds kRenewMargin{60};
// The lifetime of a token whose reply gives none that reads.
inline constexpr std::int64_t kDefaultLifetime = 3000;

// Caches `token` for `expires_in` seconds from now (below 1 counts as 0).
void remember_token(CalendarContext& context, const std::string& account, std::string token, std::int64_t expires_in);

// Drops the account's cached token.
void forget_token(CalendarContext& context, const std::string& account);

// The account's token, renewed through the token endpoint when the cached one is missing or
// within kRenewMargin of its expiry.
boost::asio::awaitable<std::expected<std::string, CalendarApiError>> access_token(CalendarContext& context,
                                                                                  std::string account);

// Revokes the refresh token (the answer ignored), removes it and the account from the list,
// forgets its token and its last event, and logs the disconnect. The domain's client stays.
// The error is a failed secret write; the rest is done all the same.
boost::asio::awaitable<std::expected<void, std::string>> disconnect(CalendarContext& context, std::string account);

// A lifetime member read as a signed 64-bit count of seconds; kDefaultLifetime when it is
// missing, not an integer or out of range.
std::int64_t lifetime_of(const nlohmann::json& reply);

}  // namespace zanvel::calendar::gate
