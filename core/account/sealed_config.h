// Which own-cloud services are sealed: the built-in gateway and context service with their
// released digests and signed lists, plus the configured addresses that "gatewayDigests" or
// "contextDigests" admit, or every configured address when a test builder passes a loopback
// attestation key set. Read once when the account opens.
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

// The service list (gateway services first) and the key-set address. `test_key_set` comes from
// test builders only, never from the settings, and counts only on a loopback host.
SealedConfig read_sealed_config(const settings::SettingsStore& settings,
                                const std::optional<boost::urls::url>& test_key_set = std::nullopt);

// The sealed client of that configuration over `roots`; Sealed when it cannot be built.
std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> from_json(
    const settings::SettingsStore& settings, cloud::TrustAnchors roots,
    const std::optional<boost::urls::url>& test_key_set = std::nullopt);

// The sealed client of exactly `services` over the system's trust anchors, for the cloud-context
// self-test; Sealed when it cannot be built.
std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> new_sealed_client(
    std::vector<cloud::SealedService> services, std::optional<boost::urls::url> key_set_address);

}  // namespace zanvel::account::config
