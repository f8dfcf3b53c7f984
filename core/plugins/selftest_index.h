// The extension self-tests' private store: an Ed25519 key made for the run, the index file it
// signs (index.json and index.json.sig, a newer "version" each time, expiring in a day), the
// file: URL of a path and the settings that point a manager at that store's index (the manager
// takes the key itself, as its release key). For self-tests only;
// one signer is used from one task.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/updater/release_fixture.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::plugins::selftest {

// "file://" and the absolute path, percent-encoded where the URL standard asks.
std::string file_url(const std::filesystem::path& path);

class IndexSigner {
 public:
  static std::expected<IndexSigner, std::string> create();

  // The raw public key as 64 hexadecimal digits, as "-pluginIndexKey" takes it.
  const std::string& key_hex() const { return key_hex_; }
  // Writes {"expires", "extensions", "version"} to `index` and its signature beside it.
  bool write(const std::filesystem::path& index, const std::vector<nlohmann::json>& listings);

 private:
  explicit IndexSigner(updater::Ed25519KeyPair key);
  updater::Ed25519KeyPair key_;
  std::string key_hex_;
  std::uint64_t version_ = 0;
};

// settings.json of `home` with the index address as an override.
std::expected<std::shared_ptr<settings::SettingsStore>, std::string> store_settings(const std::filesystem::path& home,
                                                                                     const std::string& index_url);

}  // namespace zanvel::plugins::selftest
