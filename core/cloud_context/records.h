// Sync records: their sealing with the vault key (AES-256-GCM, associated text "<uid>|<id>"),
// their fingerprints, and the clock their times come from. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cloud_context/cloud_context_error.h"

namespace zanvel::cloud_context {

struct UploadItem {
  std::string id;
  std::string plaintext;
  std::string fingerprint;
  std::optional<std::int64_t> delete_after;  // when the service may drop the record
};

// "<account id>|<record id>".
std::string associated_text(std::string_view account_id, std::string_view record_id);

// Standard base64 of nonce (12 bytes), ciphertext and tag (16 bytes); Seal on failure.
std::expected<std::string, CloudContextError> seal_record(std::string_view key, std::string_view plaintext,
                                                          std::string_view associated);
// The plaintext of a sealed text; Open on failure.
std::expected<std::string, CloudContextError> open_record(std::string_view key, std::string_view sealed,
                                                          std::string_view associated);

// One item a pair: compact JSON with keys in byte order and its SHA-256 as the fingerprint.
std::vector<UploadItem> record_upserts(const std::vector<std::pair<std::string, nlohmann::json>>& records);

// Seconds since 1970 with the fraction.
double now_unix_seconds();

}  // namespace zanvel::cloud_context
