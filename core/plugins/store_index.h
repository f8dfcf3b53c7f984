// Reading the store index and deciding whether to trust it: the Ed25519 signature over its exact
// bytes, checked before anything is parsed, then its "version" against the highest one this
// machine has seen (plugins/store-state.json) and its "expires" time. Blocking file work; safe to
// call from any thread, but two refreshes must not write the state file at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins::store {

// The index document as a StoreIndex, or InvalidIndex with the reader's text and place.
std::expected<StoreIndex, PluginError> parse_index(std::string_view document);

struct SignedIndex {
  StoreIndex index;
  std::uint64_t version = 0;
  std::chrono::sys_seconds expires;
};

// A signed index document: "extensions", then "version" (an integer) and "expires" (RFC 3339
// in UTC) are all required.
std::expected<SignedIndex, PluginError> parse_signed_index(std::string_view document);

// The key that checks the index: a 64-hex-digit override when given, else the built-in release
// key. None when neither is there, and then no index verifies.
std::optional<std::string> index_public_key(std::optional<std::string> override_hex, std::string_view built_in_pem);

// Where the highest index version seen is kept.
std::filesystem::path store_state_path(const std::filesystem::path& data_folder);

// The highest version recorded; 0 when there is no state yet. A state file that does not parse
// is kept aside under a ".bad-" name and counts as none; one that cannot be read is an error.
std::expected<std::uint64_t, PluginError> highest_seen_version(const std::filesystem::path& data_folder);

std::expected<void, PluginError> record_seen_version(const std::filesystem::path& data_folder, std::uint64_t version);

// An index document exactly as fetched, with its detached signature.
struct SignedDocument {
  std::string document;
  std::string signature;
};

// Verifies `signature` over `document` and parses it; version and expiry are the caller's.
std::expected<SignedIndex, PluginError> verify_index_signature(std::string_view document, std::string_view signature,
                                                               const std::optional<std::string>& public_key);

// verify_index_signature, then checks its version and expiry; records a higher version. The
// listings on success.
std::expected<StoreIndex, PluginError> verify_index(const std::filesystem::path& data_folder,
                                                    std::string_view document, std::string_view signature,
                                                    const std::optional<std::string>& public_key,
                                                    std::chrono::system_clock::time_point now);

}  // namespace zanvel::plugins::store
