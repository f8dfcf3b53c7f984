// The own-cloud service addresses: the one check every address passes, the joining of routes
// below "v1/", the test identity, and the credential guard that decides which origins may see the
// user's bearer token. Safe from any thread; each thread keeps its last few parsed addresses.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

#include "core/account/account_error.h"
#include "core/provider/context.h"
#include "core/settings/settings_store.h"

namespace zanvel::account {

enum class TestMode { Off, On };

// https, or plain http on "localhost", "127.0.0.1" or "[::1]"; no user, query or fragment.
std::optional<boost::urls::url> check_service_address(std::string_view text);

// The setting, or `fallback` when it is missing or empty, through check_service_address. A stored
// value that fails is not replaced by the default.
std::optional<boost::urls::url> url_or_default(const settings::SettingsStore& settings, std::string_view key,
                                               std::string_view fallback);

// Whether the gateway in use (the setting, else the built-in address) is one a user can sign in
// to: a missing, refused or ".invalid" address is not.
provider::CloudSignIn cloud_sign_in(const settings::SettingsStore& settings);

// base + "/" (unless there) + "v1/" + route without leading "/".
std::expected<boost::urls::url, AccountError> service_url(std::string_view base, std::string_view route);

// "contextTestIdentity" when test mode is on, the context address is plain-http loopback and the
// value starts with "test:".
std::optional<std::string> context_test_identity(const settings::SettingsStore& settings, TestMode mode);

enum class CredentialTarget { Attested, ConfiguredUnattested };

// Whether `target` shares its origin with an attested service's base address, else with the
// stored "gatewayURL" or "contextURL"; UnsealedHost otherwise.
std::expected<CredentialTarget, AccountError> check_credential_target(std::span<const std::string> attested_bases,
                                                                      const boost::urls::url_view_base& target,
                                                                      const settings::SettingsStore& settings);

// Same scheme, host (ASCII case ignored) and port (the scheme's default when none is written).
bool same_origin(const boost::urls::url_view_base& a, const boost::urls::url_view_base& b);

}  // namespace zanvel::account
