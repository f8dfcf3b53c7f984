// Measures trusting the store index on a signed 1 MiB index: the signature step
// (release::verify_ed25519) against a bare EVP_DigestVerify with the same raw key, and a whole
// refresh of the plugin manager from a file: URL against that bare verify plus
// nlohmann::json::parse of the same bytes.
// Goals: the signature step at most 1.1x the bare verify, the refresh at most 1.3x verify + parse.
// Usage: store_verify [ROUNDS] (default 31). Exits 1 when a goal is missed.
#include "bench/verdict.h"
#include "core/json/record.h"
#include "core/plugins/plugin_manager.h"
#include "core/release/signature.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/scratch_folder.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
namespace plugins = zanvel::plugins;

// An index of listings like the store's, grown to at least `bytes`.
std::string index_of_size(std::size_t bytes) {
  auto document = nlohmann::ordered_json::object();
  document["extensions"] = nlohmann::ordered_json::array();
  for (int i = 0; document.dump().size() < bytes; i += 64) {
    for (int k = i; k < i + 64; ++k) {
      plugins::Listing listing;
      listing.id = fmt::format("ext-{}", k);
      listing.name = fmt::format("Extension {}", k);
      listing.author = "Zanvel";
      listing.summary = "Adds a tool that does one small thing well, for the benchmark's index.";
      listing.version = "1.2.3";
      listing.url = fmt::format("https://example.invalid/ext-{}/lib.so", k);
      listing.sha256 = zanvel::util::sha256_hex(listing.id);
      listing.tools = {fmt::format("ext_{}_run", k), fmt::format("ext_{}_list", k)};
      listing.uses = std::vector<std::string>{"screen"};
      listing.downloads = plugins::DownloadMap{{"linux-x86_64", {listing.url, listing.sha256, std::nullopt}}};
      document["extensions"].push_back(zanvel::json::to_json(listing));
    }
  }
  document["version"] = 1;
  document["expires"] = "2999-01-01T00:00:00Z";
  return document.dump();
}

bool bare_verify(const std::string& key, const std::string& message, const std::string& signature) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = pkey && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return ok;
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
  auto runtime = std::move(*zanvel::runtime::Runtime::create({.workers = 2, .blocking_threads = 1}));
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-bench-store.");
  auto key = zanvel::updater::throwaway_key_pair();
  if (!scratch || !key) return 2;
  const std::string index = index_of_size(1024 * 1024);
  const std::string signature = key->sign(index);
  write(scratch->path() / "index.json", index);
  write(scratch->path() / "index.json.sig", signature);
  fmt::print("index of {} bytes\n", index.size());

  auto settings = zanvel::settings::SettingsStore::open(
      scratch->path() / "home", {{"pluginIndexURL", "file://" + (scratch->path() / "index.json").string()}});
  if (!settings) return 2;
  plugins::PluginManager::Options options;
  options.data_folder = scratch->path() / "home";
  options.settings = *settings;
  options.release_key = key->public_key();
  plugins::PluginManager manager(std::move(options), runtime->executor());

  std::size_t parsed_listings = 0;
  const auto times = zanvel::bench::alternating_rounds(
      rounds, {[&] {
                 if (!zanvel::release::verify_ed25519(key->public_key(), index, signature)) {
                   throw std::runtime_error("the index did not verify");
                 }
               },
               [&] {
                 if (!bare_verify(key->public_key(), index, signature)) throw std::runtime_error("bare verify failed");
               },
               [&] {
                 auto refreshed = runtime->block_on(manager.refresh_store());
                 if (!refreshed) throw std::runtime_error(refreshed.error().to_string());
               },
               [&] {
                 if (!bare_verify(key->public_key(), index, signature)) throw std::runtime_error("bare verify failed");
                 parsed_listings = nlohmann::json::parse(index)["extensions"].size();
               }});
  if (manager.store_listings().size() != parsed_listings) {
    fmt::print(stderr, "the refresh kept {} listings of {}\n", manager.store_listings().size(), parsed_listings);
    return 2;
  }
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("signature step / bare EVP_DigestVerify", zanvel::bench::paired_ratio(times[0], times[1]), 1.1);
  verdicts.at_most("refresh from file / verify + json::parse", zanvel::bench::paired_ratio(times[2], times[3]), 1.3);
  return verdicts.exit_code();
}
