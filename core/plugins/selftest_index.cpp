#include "core/plugins/selftest_index.h"

#include <chrono>
#include <fstream>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/json/writer.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"

namespace zanvel::plugins::selftest {

std::string file_url(const std::filesystem::path& path) {
  std::error_code code;
  std::filesystem::path absolute = std::filesystem::absolute(path, code);
  if (code) absolute = path;
  std::string url = "file://";
  for (unsigned char c : absolute.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

IndexSigner::IndexSigner(updater::Ed25519KeyPair key)
    : key_(std::move(key)),
      key_hex_(util::hex_lower(key_.public_key())),
      version_(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())) {}

std::expected<IndexSigner, std::string> IndexSigner::create() {
  auto key = updater::throwaway_key_pair();
  if (!key) return std::unexpected("could not make an Ed25519 key: " + key.error().message());
  return IndexSigner(std::move(*key));
}

bool IndexSigner::write(const std::filesystem::path& index, const std::vector<nlohmann::json>& listings) {
  const std::time_t expires = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24));
  const nlohmann::json document{{"expires", fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(expires))},
                                {"extensions", listings},
                                {"version", ++version_}};
  const std::string bytes = json::write_compact(document);
  const std::string signature = key_.sign(bytes);
  if (signature.empty()) return false;
  std::ofstream out(index, std::ios::binary | std::ios::trunc);
  out << bytes;
  std::ofstream sig(index.string() + ".sig", std::ios::binary | std::ios::trunc);
  sig << signature;
  out.close();
  sig.close();
  return out.good() && sig.good();
}

std::expected<std::shared_ptr<settings::SettingsStore>, std::string> store_settings(const std::filesystem::path& home,
                                                                                     const std::string& index_url) {
  auto opened = settings::SettingsStore::open(home, {{"pluginIndexURL", index_url}});
  if (!opened) return std::unexpected(opened.error().message());
  return std::move(*opened);
}

}  // namespace zanvel::plugins::selftest
