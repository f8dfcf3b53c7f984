// Which own-cloud services are sealed: the built-in gateway and context service with their
// released digests and signed lists, plus the configured addresses that "gatewayDigests" or
// "contextDigests" (or, in test mode, "attestationJWKS") admit. Read once when the account opens.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <boost/url/url.hpp>

#include "core/account/account_error.h"
#include "core/account/addresses.h"
#include "core/cloud/sealed_client.h"
#include "core/settings/settings_store.h"

namespace zanvel::account::config {

struct SealedConfig {
  std::vector<cloud::SealedService> services;
  std::optional<boost::urls::url> key_set_address;
};

// The service list (gateway services first) and, in test mode, the key-set address.
SealedConfig read_sealed_config(const settings::SettingsStore& settings, TestMode mode);

// The sealed client of that configuration over `roots`; Sealed when it cannot be built.
std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> from_json(const settings::SettingsStore& settings,
                                                                           TestMode mode, cloud::TrustAnchors roots);

}  // namespace zanvel::account::config
