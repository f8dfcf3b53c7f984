#include "app/dashboard/store_page.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "build_paths.h"
#include "core/plugins/plugin_manager.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class StorePageTest : public DashboardFixture {
 protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    settings::OverrideMap overrides = {{"pluginIndexURL", "file://" + (store_ / "index.json").string()}};
    plugins::PluginManager::Options options;
    options.data_folder = home_.path();
    options.settings = settings::SettingsStore::open(home_.path(), overrides).value();
    options.environment.home = home_.path();
    options.release_key = signer_.public_key();
    options.proc_root = store_.folder("proc");
    dash_->plugins = std::make_shared<plugins::PluginManager>(std::move(options), runtime_->executor());
  }

  // A listing whose Linux download is a file in the store folder holding `bytes`.
  plugins::Listing listing(std::string id, std::string digest_of) {
    const auto file = store_.write(id + ".bin", "library bytes");
    plugins::Listing made;
    made.id = id;
    made.name = "Notes " + id;
    made.version = "2.0.0";
    made.tools = {"notes_add"};
    made.downloads = plugins::DownloadMap{
        {"linux-x86_64", {"file://" + file.string(), util::sha256_hex(digest_of), std::nullopt}}};
    return made;
  }

  void publish(const std::vector<plugins::Listing>& listings) {
    Json document = Json::object();
    document["extensions"] = Json::array();
    for (const auto& each : listings) document["extensions"].push_back(json::to_json(each));
    document["version"] = ++index_version_;
    document["expires"] = "2999-01-01T00:00:00Z";
    const std::string text = document.dump();
    store_.write("index.json", text);
    store_.write("index.json.sig", signer_.sign(text));
  }

  util::testing::ScratchDir store_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
  int index_version_ = 0;
};

TEST_F(StorePageTest, ViewHasThePageFixtureKeysAndTheAgentsAddonFollowsItsSetting) {
  std::ifstream fixture(std::string(ZANVEL_SOURCE_DIR) + "/ui/src/views/dashboard/fixtures/store.json");
  ASSERT_TRUE(fixture);
  Json view = record("dashboard_store_get");
  EXPECT_EQ(keys_of(view), keys_of(Json::parse(fixture)));
  EXPECT_EQ(view["addons"][0]["id"], "agents");
  EXPECT_EQ(view["addons"][0]["added"], true) << "no setting shows the add-on as on";
  EXPECT_EQ(view["targetPlatform"], "linux-x86_64");
  EXPECT_EQ(view["storeProblem"], nullptr);

  view = record("dashboard_store_toggle_addon", {{"id", "agents"}, {"added", false}});
  EXPECT_EQ(view["addons"][0]["added"], false);
  EXPECT_EQ(settings_->get_stored("agentBridgeEnabled"), nlohmann::json(false));
  view = record("dashboard_store_toggle_addon", {{"id", "Agents"}, {"added", true}});
  EXPECT_EQ(view["addons"][0]["added"], false) << "another id changes nothing";
}

TEST_F(StorePageTest, RefreshAndInstallFailuresShowInTheView) {
  Json view = record("dashboard_store_refresh");
  EXPECT_TRUE(view["storeProblem"].get<std::string>().starts_with("Could not load the store: ")) << view.dump();

  publish({listing("notes", "other bytes")});
  view = record("dashboard_store_refresh");
  EXPECT_EQ(view["storeProblem"], nullptr);
  ASSERT_EQ(view["store"].size(), 1u);
  EXPECT_EQ(view["store"][0]["id"], "notes");

  auto installed = call("dashboard_store_install", {{"id", "notes"}});
  ASSERT_FALSE(installed);
  const std::string mismatch = "the download does not match the store's checksum, so nothing was installed";
  EXPECT_EQ(installed.error(), mismatch);
  view = record("dashboard_store_get");
  EXPECT_EQ(view["problems"], (Json{{"notes", mismatch}}));
  EXPECT_TRUE(view["installed"].empty());

  auto unknown = call("dashboard_store_install", {{"id", "elsewhere"}});
  EXPECT_FALSE(unknown) << "only the manager's own listings install";
  for (const auto& [command, args] : {std::pair{"dashboard_store_uninstall", Json{{"id", "notes"}}},
                                      std::pair{"dashboard_store_set_enabled", Json{{"id", "notes"}, {"enabled", false}}}}) {
    EXPECT_EQ(record(command, args)["installed"], Json::array()) << command << ": an id not installed is no error";
  }
}

TEST_F(StorePageTest, OpenStartsTheInstalledAppOrSaysWhyNot) {
  plugins::Listing plain = listing("plain", "library bytes");
  plugins::Listing app = listing("notes-app", "library bytes");
  app.app = "Notes";
  publish({plain, app});
  const Json refreshed = record("dashboard_store_refresh");
  EXPECT_EQ(refreshed["appVersions"], Json::object()) << "nothing is installed yet";

  auto without_app = call("dashboard_store_open_app", {{"id", "plain"}});
  ASSERT_FALSE(without_app);
  EXPECT_EQ(without_app.error(), "Extension has no desktop app bundle");
  auto not_installed = call("dashboard_store_open_app", {{"id", "notes-app"}});
  ASSERT_FALSE(not_installed);
  EXPECT_EQ(not_installed.error(), "could not install notes-app: Notes notes-app is not installed.");

  const auto folder = home_ / ".local/lib/notes-app";
  std::filesystem::create_directories(folder);
  const auto marker = home_ / "opened";
  std::ofstream(folder / "notes-app") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  ::chmod((folder / "notes-app").c_str(), 0755);
  std::ofstream(folder / "VERSION") << "  2.1.0 \n";
  EXPECT_EQ(record("dashboard_store_get")["appVersions"], (Json{{"notes-app", "2.1.0"}}));

  auto opened = call("dashboard_store_open_app", {{"id", "notes-app"}});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, nullptr);
  for (int i = 0; i < 250 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the app ran";
}

}  // namespace
}  // namespace zanvel::dashboard
