#include "app/selftest/dashboard_shot_store.h"

#include <vector>

#include "core/plugins/host_services.h"
#include "core/plugins/plugin_manager.h"
#include "core/plugins/selftest_index.h"
#include "core/plugins/store_index.h"
#include "core/plugins/store_records.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

namespace fs = std::filesystem;
using plugins::Listing;

Listing listing(const fs::path& folder, std::string id, std::string name, std::string summary, std::string tool) {
  Listing made;
  made.id = id;
  made.name = std::move(name);
  made.author = "Zanvel";
  made.summary = std::move(summary);
  made.version = "1.0.0";
  made.tools = {std::move(tool)};
  made.url = plugins::selftest::file_url(folder / (id + "-1.0.0.so"));
  made.sha256 = util::sha256_hex(id);
  made.downloads = plugins::DownloadMap{
      {std::string(plugins::platform_key(plugins::running_platform())), {made.url, made.sha256, std::nullopt}}};
  return made;
}

}  // namespace

std::expected<std::shared_ptr<plugins::PluginManager>, std::string> fixture_store(
    const fs::path& home, std::shared_ptr<settings::SettingsStore> settings, boost::asio::any_io_executor executor) {
  const fs::path folder = home / "store-fixture";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("store fixture: " + error.message());
  auto signer = plugins::selftest::IndexSigner::create();
  if (!signer) return std::unexpected("store fixture: " + signer.error());
  const std::vector<nlohmann::json> listings{
      json::to_json(listing(folder, "web-notes", std::string(kListingNames[0]), "Finds what you saved from the web.",
                            "web_notes_search")),
      json::to_json(listing(folder, "pomodoro", std::string(kListingNames[1]), "Times focused work and breaks.",
                            "pomodoro_start"))};
  const fs::path index = folder / "index.json";
  if (!signer->write(index, listings)) return std::unexpected(std::string("store fixture: the index was not written"));
  if (auto set = settings->set(plugins::kIndexUrlKey, nlohmann::json(plugins::selftest::file_url(index))); !set) {
    return std::unexpected("store fixture: " + set.error().message());
  }
  plugins::PluginManager::Options options;
  options.data_folder = home;
  options.settings = std::move(settings);
  options.host_services = std::make_shared<plugins::NoHostServices>();
  options.release_key = plugins::store::index_public_key(signer->key_hex(), "");
  auto manager = std::make_shared<plugins::PluginManager>(std::move(options), std::move(executor));
  manager->load_installed();
  return manager;
}

}  // namespace zanvel::selftest::dashboard_shot
