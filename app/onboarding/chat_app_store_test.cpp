#include "app/onboarding/chat_app_store.h"

#include <gtest/gtest.h>

#include "core/plugins/plugin_manager.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/updater/release_fixture.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions {
namespace {

TEST(ManagerChatAppStore, RefreshesListsAndInstallsThroughTheManager) {
  util::testing::ScratchDir home;
  util::testing::ScratchDir store;
  auto runtime = runtime::Runtime::create({}).value();
  const auto signer = updater::throwaway_key_pair().value();
  plugins::PluginManager::Options options;
  options.data_folder = home.path();
  options.settings = settings::SettingsStore::open(
                         home.path(), {{"pluginIndexURL", "file://" + (store / "index.json").string()}})
                         .value();
  options.environment.home = home.path();
  options.release_key = signer.public_key();
  options.proc_root = store.folder("proc");
  auto manager = std::make_shared<plugins::PluginManager>(std::move(options), runtime->executor());
  auto adapter = manager_chat_app_store(manager, *runtime);

  auto missing = adapter->refresh_index();
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());

  // The companion app listed with a download for another system only.
  plugins::Listing app;
  app.id = "zanvel-agents";
  app.name = "Zanvel Agents";
  app.version = "1.0.0";
  app.app = "Zanvel Agents";
  app.downloads = plugins::DownloadMap{{"windows-x86_64", {"https://example.invalid/a.zip", "00", std::nullopt}}};
  nlohmann::ordered_json index = {{"extensions", {json::to_json(app)}}, {"version", 1}, {"expires", "2999-01-01T00:00:00Z"}};
  const std::string text = index.dump();
  store.write("index.json", text);
  store.write("index.json.sig", signer.sign(text));

  ASSERT_TRUE(adapter->refresh_index());
  const auto listings = adapter->store_listings();
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].id, "zanvel-agents");
  EXPECT_EQ(listings[0].name, "Zanvel Agents");

  auto installed = adapter->install(listings[0]);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().no_download_for_system) << installed.error().text;
  EXPECT_EQ(installed.error().system, "linux-x86_64");
  EXPECT_FALSE(adapter->install({"elsewhere", "Elsewhere"})) << "only listings of the verified index install";
}

}  // namespace
}  // namespace zanvel::onboarding_actions
