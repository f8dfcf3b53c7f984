// The vault key handed to the attested context server, wrapped with its attested RSA key
// (RSAES-OAEP, SHA-256), and the seeding of a fresh state with the ids the service holds. Both
// run inside the sync, which holds the store.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"

namespace zanvel::cloud_context::ops {

// The vault key under the DER SubjectPublicKeyInfo; none when the key or the wrap does not pass.
std::optional<std::string> wrap_vault_key(std::string_view server_key_der, std::string_view vault_key);

// Attests the context server, PUTs the wrapped key and sets the state's digest.
asio::awaitable<std::expected<void, CloudContextError>> register_vault_key(CloudContext& store, SyncState& state,
                                                                           std::string_view vault_key);

// Enters the service's record ids (not chats, not "preferences") with empty fingerprints.
asio::awaitable<std::expected<void, CloudContextError>> seed_remote_ids(CloudContext& store, SyncState& state);

// The ids that seeding takes from a context/ids reply; Serialization when it is not JSON.
std::expected<std::vector<std::string>, CloudContextError> seeded_ids(std::string_view reply);

}  // namespace zanvel::cloud_context::ops
