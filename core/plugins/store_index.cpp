#include "core/plugins/store_index.h"

#include <charconv>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/release/highest_seen.h"
#include "core/release/signature.h"
#include "core/util/utc_time.h"

namespace zanvel::plugins::store {
namespace {

struct SignedIndexDocument {
  std::vector<Listing> extensions;
  std::uint64_t version = 0;
  std::string expires;
};

constexpr auto describe_json(json::Tag<SignedIndexDocument>) {
  return json::record("StoreIndex", json::field("extensions", &SignedIndexDocument::extensions),
                      json::field("version", &SignedIndexDocument::version),
                      json::field("expires", &SignedIndexDocument::expires));
}

constexpr std::string_view kVersionKey = "indexVersion";

std::optional<std::string> raw_key_from_hex(std::string_view hex) {
  if (hex.size() != release::kEd25519KeyBytes * 2) return std::nullopt;
  std::string raw;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, failure] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (failure != std::errc{} || end != hex.data() + i + 2) return std::nullopt;
    raw.push_back(static_cast<char>(value));
  }
  return raw;
}

}  // namespace
}  // namespace zanvel::plugins::store

namespace zanvel::json {
template <>
struct Codec<plugins::store::SignedIndexDocument>
    : plugins::detail::StoreRecordCodec<plugins::store::SignedIndexDocument, 3> {};
}  // namespace zanvel::json

namespace zanvel::plugins::store {

std::expected<StoreIndex, PluginError> parse_index(std::string_view document) {
  auto index = json::read_record<StoreIndex>(document);
  if (!index) return std::unexpected(PluginError::invalid_index(index.error().to_string()));
  return std::move(*index);
}

std::expected<SignedIndex, PluginError> parse_signed_index(std::string_view document) {
  auto read = json::read_record<SignedIndexDocument>(document);
  if (!read) return std::unexpected(PluginError::invalid_index(read.error().to_string()));
  const auto expires = util::parse_utc_time(read->expires);
  if (!expires) {
    return std::unexpected(PluginError::invalid_index(fmt::format("\"expires\" is not an RFC 3339 UTC time: {}", read->expires)));
  }
  return SignedIndex{StoreIndex{std::move(read->extensions)}, read->version, *expires};
}

std::optional<std::string> index_public_key(std::optional<std::string> override_hex, std::string_view built_in_pem) {
  if (override_hex) return raw_key_from_hex(*override_hex);
  auto key = release::ed25519_key_from_pem(built_in_pem);
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::filesystem::path store_state_path(const std::filesystem::path& data_folder) {
  return data_folder / "plugins" / "store-state.json";
}

std::expected<std::uint64_t, PluginError> highest_seen_version(const std::filesystem::path& data_folder) {
  const auto path = store_state_path(data_folder);
  auto seen = release::read_highest_seen("plugins", path, kVersionKey);
  if (!seen) return std::unexpected(PluginError::io(path, seen.error().code));
  return *seen;
}

std::expected<void, PluginError> record_seen_version(const std::filesystem::path& data_folder, std::uint64_t version) {
  const auto path = store_state_path(data_folder);
  if (auto written = release::record_highest_seen(path, kVersionKey, version); !written) {
    return std::unexpected(PluginError::io(path, written.error().code));
  }
  return {};
}

std::expected<SignedIndex, PluginError> verify_index_signature(std::string_view document, std::string_view signature,
                                                               const std::optional<std::string>& public_key) {
  if (!public_key) return std::unexpected(PluginError::signature_invalid("no key to check the store index with"));
  if (auto verified = release::verify_ed25519(*public_key, document, signature); !verified) {
    return std::unexpected(PluginError::signature_invalid(verified.error()));
  }
  return parse_signed_index(document);
}

std::expected<StoreIndex, PluginError> verify_index(const std::filesystem::path& data_folder,
                                                    std::string_view document, std::string_view signature,
                                                    const std::optional<std::string>& public_key,
                                                    std::chrono::system_clock::time_point now) {
  auto signed_index = verify_index_signature(document, signature, public_key);
  if (!signed_index) return std::unexpected(signed_index.error());
  const auto seen = highest_seen_version(data_folder);
  if (!seen) return std::unexpected(seen.error());
  const std::uint64_t highest = *seen;
  if (signed_index->version < highest) {
    return std::unexpected(PluginError::invalid_index(
        fmt::format("index version {} is older than version {} seen before", signed_index->version, highest)));
  }
  if (signed_index->expires <= std::chrono::time_point_cast<std::chrono::seconds>(now)) return std::unexpected(PluginError::invalid_index("the index has expired"));
  if (signed_index->version > highest) {
    if (auto recorded = record_seen_version(data_folder, signed_index->version); !recorded) {
      return std::unexpected(recorded.error());
    }
  }
  return std::move(signed_index->index);
}

}  // namespace zanvel::plugins::store
