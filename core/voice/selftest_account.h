// The account the live self-test and the live voice unit tests talk to until the account
// module's service takes its place: test mode on, nobody signed in unless a token is given, the
// service-address rules and the credential check over the settings store. Safe to call from any
// thread (it only reads the settings store, which locks itself).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings_store.h"
#include "core/voice/account_port.h"

namespace zanvel::voice {

struct SelftestAccountOptions {
  std::vector<boost::urls::url> sealed_services = {};
  std::shared_ptr<boost::asio::ssl::context> sealed_tls_config = nullptr;
  std::string default_gateway_url = "https://gateway.zanvel.invalid/";
  // The ID token of a signed-in user; none means nobody is signed in.
  std::optional<std::string> id_token = std::nullopt;
};

class SelftestAccount final : public LiveAccount {
 public:
  SelftestAccount(std::shared_ptr<settings::SettingsStore> settings, SelftestAccountOptions options = {});

  provider::AccountState state() const override;
  bool has_test_identity() const override;
  std::string default_gateway_url() const override { return options_.default_gateway_url; }
  std::optional<boost::urls::url> service_url_or_default(std::string_view key,
                                                         std::string_view default_url) const override;
  std::expected<CredentialOrigin, AccountError> check_credential_origin(const boost::urls::url& url) const override;
  std::expected<boost::urls::url, AccountError> parse_service_url(std::string_view base,
                                                                  std::string_view route) const override;
  boost::asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token() override;
  std::shared_ptr<boost::asio::ssl::context> sealed_tls_config() const override { return options_.sealed_tls_config; }

 private:
  std::optional<std::string> test_identity() const;

  std::shared_ptr<settings::SettingsStore> settings_;
  SelftestAccountOptions options_;
};

// A service address that passes the address rules: absolute, a host, no user, no "@" in the
// authority, no query or fragment, https or http to localhost, 127.0.0.1 or [::1].
std::optional<boost::urls::url> check_service_address(std::string_view text);

}  // namespace zanvel::voice
