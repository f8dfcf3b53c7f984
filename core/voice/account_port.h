// What the live voice layer needs of the account service: its readiness, the service-address
// rules, the credential check, the bearer and the sealed services' shared TLS configuration. The
// account module implements this port; the live self-test and the unit tests use
// `SelftestAccount`. Implementations must be safe to call from any thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/url/url.hpp>

#include "core/provider/account_error.h"
#include "core/provider/account_state.h"

namespace zanvel::voice {

using AccountError = provider::AccountError;

// Which rule let credentials go to an address.
enum class CredentialOrigin : std::uint8_t {
  Sealed,      // the origin of one of the account's sealed services
  Configured,  // the origin of the "gatewayURL" or "contextURL" setting
};

class LiveAccount {
 public:
  virtual ~LiveAccount() = default;

  // account::AccountService::state.
  virtual provider::AccountState state() const = 0;

  // True when a test identity stands in for ID tokens (test mode only).
  virtual bool has_test_identity() const = 0;

  // The built-in address of the product's gateway (account::config::DEFAULT_GATEWAY_URL).
  virtual std::string default_gateway_url() const = 0;

  // account::config::service_url_or_default: the checked address of setting `key`, or of
  // `default_url` when the setting is missing or empty; none when the address fails the check.
  virtual std::optional<boost::urls::url> service_url_or_default(std::string_view key,
                                                                 std::string_view default_url) const = 0;

  // account::endpoints::check_credential_origin: "sealed", "configured" or UnsealedHost.
  virtual std::expected<CredentialOrigin, AccountError> check_credential_origin(
      const boost::urls::url& url) const = 0;

  // account::endpoints::parse_service_url: base + "v1/" + route, or "Invalid service address".
  virtual std::expected<boost::urls::url, AccountError> parse_service_url(std::string_view base,
                                                                          std::string_view route) const = 0;

  // account::auth::fresh_id_token: the signed-in user's ID token, or the test identity in test mode.
  virtual boost::asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token() = 0;

  // The one TLS client configuration of every connection to a sealed service.
  virtual std::shared_ptr<boost::asio::ssl::context> sealed_tls_config() const = 0;
};

}  // namespace zanvel::voice
