#include "core/plugins/store_index.h"

#include <charconv>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/release/signature.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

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

bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  std::from_chars(text.data() + at, text.data() + at + count, out);
  return true;
}

std::optional<std::uint64_t> whole_number(const nlohmann::ordered_json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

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
  const auto expires = parse_utc_time(read->expires);
  if (!expires) {
    return std::unexpected(PluginError::invalid_index(fmt::format("\"expires\" is not an RFC 3339 UTC time: {}", read->expires)));
  }
  return SignedIndex{StoreIndex{std::move(read->extensions)}, read->version, *expires};
}

std::optional<std::chrono::sys_seconds> parse_utc_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (text.size() < 20 || !read_digits(text, 0, 4, year) || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t digits_start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits_start) return std::nullopt;
  }
  if (at + 1 != text.size() || (text[at] != 'Z' && text[at] != 'z')) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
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
  auto text = util::read_file_if_present(path);
  if (!text) return std::unexpected(PluginError::io(path, text.error().code));
  if (!*text) return 0;
  auto state = json::parse_ordered(**text);
  std::string reason;
  if (!state) {
    reason = state.error().to_string();
  } else if (auto version = whole_number(*state, kVersionKey)) {
    return *version;
  } else {
    reason = fmt::format("no whole {} in it", kVersionKey);
  }
  util::keep_bad_file("plugins", path, reason);
  return 0;
}

std::expected<void, PluginError> record_seen_version(const std::filesystem::path& data_folder, std::uint64_t version) {
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  state[std::string(kVersionKey)] = version;
  const auto path = store_state_path(data_folder);
  if (auto written = util::atomic_write::write_file_atomic(path, json::write_pretty(state)); !written) {
    return std::unexpected(PluginError::io(path, written.error().code));
  }
  return {};
}

std::expected<StoreIndex, PluginError> verify_index(const std::filesystem::path& data_folder,
                                                    std::string_view document, std::string_view signature,
                                                    const std::optional<std::string>& public_key,
                                                    std::chrono::system_clock::time_point now) {
  if (!public_key) return std::unexpected(PluginError::signature_invalid("no key to check the store index with"));
  if (auto verified = release::verify_ed25519(*public_key, document, signature); !verified) {
    return std::unexpected(PluginError::signature_invalid(verified.error()));
  }
  auto signed_index = parse_signed_index(document);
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
