// Test support: the companion app's pending stage as the staging leaves it, with its listing in
// a signed store index. For tests only.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "core/plugins/app_pending.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"

namespace zanvel::plugins::testing {

// The companion app's listing at `version` whose linux-x86_64 download is `package`.
inline Listing companion_listing_of(std::string version, std::string_view package) {
  Listing listing = app_stage::companion_app_listing(std::move(version));
  listing.downloads = DownloadMap{{"linux-x86_64", {"file:///staged.tar.gz", util::sha256_hex(package), std::nullopt}}};
  return listing;
}

// A store index of `listings` signed by `signer`.
inline store::SignedDocument signed_index(const std::vector<Listing>& listings, const updater::Ed25519KeyPair& signer) {
  auto document = nlohmann::ordered_json::object();
  document["extensions"] = nlohmann::ordered_json::array();
  for (const auto& listing : listings) document["extensions"].push_back(json::to_json(listing));
  document["version"] = 1;
  document["expires"] = "2999-01-01T00:00:00Z";
  std::string text = document.dump();
  std::string signature = signer.sign(text);
  return {std::move(text), std::move(signature)};
}

// Writes a complete stage of `package` at `version` into `stage_folder`: its listing in an index
// signed by `signer`, the package signed by `package_signer`.
inline void write_stage(const std::filesystem::path& stage_folder, std::string version, const std::string& package,
                        const updater::Ed25519KeyPair& signer, const updater::Ed25519KeyPair& package_signer) {
  const Listing listing = companion_listing_of(std::move(version), package);
  if (!app_stage::write_pending_stage(stage_folder, listing, signed_index({listing}, signer),
                                      {package, package_signer.sign(package)})) {
    throw std::runtime_error("no stage");
  }
}

}  // namespace zanvel::plugins::testing
