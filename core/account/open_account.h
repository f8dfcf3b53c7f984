// Opening the account at desktop start-up: the token endpoint of the refresh and the service over
// the home folder's account.json. Runs once, before the service is shared.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/account/account_service.h"

namespace zanvel::account {

// The deployment's token address, or ZANVEL_TEST_TOKEN_URL where that names a plain-http
// loopback address (the desktop tests' token service); InvalidFirebaseEndpoint when the address
// does not parse.
std::expected<TokenEndpoint, AccountError> token_endpoint(boost::asio::any_io_executor executor);

// home / "account.json", the sealed client of the settings' sealed configuration over the
// system's trust anchors, the system clock, no change hook.
std::expected<std::shared_ptr<AccountService>, AccountError> open_account(
    const std::filesystem::path& home, std::shared_ptr<settings::SettingsStore> settings,
    boost::asio::any_io_executor executor, TestMode test_mode);

}  // namespace zanvel::account
