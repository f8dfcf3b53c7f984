// The calendar's names in the secret store: the connected accounts, their refresh tokens and the
// sign-in clients of each domain; the dashboard's status rows; and the client import of
// "--set-google-client". Every function reads or writes through the store's own lock.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/context.h"

namespace zanvel::calendar::oauth {

// Split at ",", each piece trimmed and lower-cased, empty pieces dropped; order and repeats kept.
std::vector<std::string> split_list(std::string_view text);

// "google-calendar-accounts" split; empty when absent.
std::vector<std::string> read_account_list(secrets::SecretStore& secrets);

// Stores the list trimmed, lower-cased, without empty entries or later repeats; an empty list
// removes the name.
std::expected<void, std::string> save_account_list(CalendarContext& context, const std::vector<std::string>& accounts);

// The listed accounts whose refresh token is stored and not empty, in list order.
std::vector<std::string> connected_accounts(CalendarContext& context);

// The sign-in client of `domain`; none without a stored, non-empty client id. The empty domain
// never has one.
std::optional<GoogleClient> client_credentials(CalendarContext& context, std::string_view domain);

// After a reload: one connected row per connected account, then one row per client domain that
// no connected account belongs to.
std::vector<CalendarAccountStatus> account_statuses(CalendarContext& context);

// The outcome of a client import: the one line it prints, and whether it saved.
struct ImportResult {
  bool saved = false;
  std::string line;  // ends with a line feed
};

// The arguments after "--set-google-client": the downloaded Desktop client file and the domain.
ImportResult set_google_client(secrets::SecretStore& secrets, const std::vector<std::string>& args);

}  // namespace zanvel::calendar::oauth
