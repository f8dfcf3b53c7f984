// For tests only: an account of the live voice unit tests with test mode on, nobody signed in
// unless a token is given, given sealed services and TLS configuration, and the account module's
// address rules and credential check over the settings store. Safe to call from any thread (it
// only reads the settings store, which locks itself).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account/addresses.h"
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
  SelftestAccount(std::shared_ptr<settings::SettingsStore> settings, SelftestAccountOptions options = {})
      : settings_(std::move(settings)), options_(std::move(options)) {}

  provider::AccountState state() const override {
    provider::AccountState state;
    const auto stored_gateway = settings_->get_string("gatewayURL");
    state.gateway_mode = stored_gateway && !stored_gateway->empty() ? provider::GatewayMode::CustomGatewayUnsealed
                                                                    : provider::GatewayMode::ZanvelCloudSealed;
    state.has_credentials = options_.id_token.has_value() || has_test_identity();
    if (!service_url_or_default("gatewayURL", options_.default_gateway_url)) {
      state.readiness = provider::AccountReadiness::GatewayNotConfigured;
    } else {
      state.readiness = state.has_credentials ? provider::AccountReadiness::Ready : provider::AccountReadiness::SignedOut;
    }
    return state;
  }

  bool has_test_identity() const override { return test_identity().has_value(); }

  std::string default_gateway_url() const override { return options_.default_gateway_url; }

  std::optional<boost::urls::url> service_url_or_default(std::string_view key,
                                                         std::string_view default_url) const override {
    return account::url_or_default(*settings_, key, default_url);
  }

  std::expected<CredentialOrigin, AccountError> check_credential_origin(const boost::urls::url& url) const override {
    for (const auto& service : options_.sealed_services) {
      if (account::same_origin(service, url)) return CredentialOrigin::Sealed;
    }
    auto target = account::check_credential_target({}, url, *settings_);
    if (!target) return std::unexpected(target.error().to_port());
    return CredentialOrigin::Configured;
  }

  std::expected<boost::urls::url, AccountError> parse_service_url(std::string_view base,
                                                                  std::string_view route) const override {
    auto joined = account::service_url(base, route);
    if (!joined) return std::unexpected(joined.error().to_port());
    return std::move(*joined);
  }

  boost::asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token() override {
    if (auto identity = test_identity()) co_return std::move(*identity);
    if (options_.id_token) co_return *options_.id_token;
    co_return std::unexpected(provider::sign_in_first());
  }

  std::shared_ptr<boost::asio::ssl::context> sealed_tls_config() const override { return options_.sealed_tls_config; }

 private:
  std::optional<std::string> test_identity() const {
    return account::context_test_identity(*settings_, account::TestMode::On);
  }

  std::shared_ptr<settings::SettingsStore> settings_;
  SelftestAccountOptions options_;
};

}  // namespace zanvel::voice
