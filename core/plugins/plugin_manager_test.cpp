#include "core/plugins/plugin_manager.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/net/test_loop.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/store_index.h"
#include "core/settings/settings_store.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"
#include "zanvel/deployment.h"

namespace zanvel::plugins {
namespace {

using net::testing::TestLoop;

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::OverrideMap overrides = {{"pluginIndexURL", "file://" + (store_ / "index.json").string()}};
    auto settings = settings::SettingsStore::open(home_.path(), overrides);
    ASSERT_TRUE(settings.has_value());
    PluginManager::Options options;
    options.data_folder = home_.path();
    options.settings = *settings;
    options.environment.home = home_.path();
    options.release_key = signer_.public_key();
    options.proc_root = store_.folder("proc");
    manager_ = std::make_unique<PluginManager>(std::move(options), loop_.executor());
  }
  void TearDown() override {
    manager_.reset();
    loop_.halt();
  }

  // A listing whose Linux download is a file in the store folder holding `bytes`.
  Listing library_listing(std::string id, std::string version, std::string bytes) {
    const auto file = store_.write(id + "-" + version + ".bin", bytes);
    Listing listing;
    listing.id = std::move(id);
    listing.name = "Echo";
    listing.version = std::move(version);
    listing.tools = {"echo_say"};
    listing.downloads = DownloadMap{{"linux-x86_64", {"file://" + file.string(), util::sha256_hex(bytes), std::nullopt}}};
    return listing;
  }

  void publish(const std::vector<Listing>& listings, std::uint64_t version) {
    auto document = nlohmann::ordered_json::object();
    document["extensions"] = nlohmann::ordered_json::array();
    for (const auto& listing : listings) document["extensions"].push_back(json::to_json(listing));
    document["version"] = version;
    document["expires"] = "2999-01-01T00:00:00Z";
    const std::string text = document.dump();
    store_.write("index.json", text);
    store_.write("index.json.sig", signer_.sign(text));
  }

  std::expected<void, PluginError> refresh() { return loop_.run(manager_->refresh_store()); }
  std::expected<void, PluginError> install(std::string id) { return loop_.run(manager_->install(std::move(id))); }

  TestLoop loop_;
  util::testing::ScratchDir home_;
  util::testing::ScratchDir store_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
  std::unique_ptr<PluginManager> manager_;
};

TEST_F(ManagerTest, RefreshKeepsTheLastVerifiedListingsThroughAFailure) {
  publish({library_listing("echo", "1.0.0", "lib")}, 1);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_EQ(manager_->store_listings().size(), 1u);
  EXPECT_EQ(manager_->store_problem(), std::nullopt);

  store_.write("index.json", util::read_whole_file(store_ / "index.json").value() + " ");
  const auto tampered = refresh();
  ASSERT_FALSE(tampered.has_value());
  EXPECT_EQ(manager_->store_problem(),
            "Could not load the store: signature verification failed: Ed25519 signature verification failed");
  EXPECT_EQ(manager_->store_listings().size(), 1u);

  std::filesystem::remove(store_ / "index.json.sig");
  EXPECT_EQ(refresh().error().kind, PluginErrorKind::Io);

  publish({}, 2);
  ASSERT_TRUE(refresh().has_value());
  EXPECT_TRUE(manager_->store_listings().empty());
  EXPECT_EQ(manager_->store_problem(), std::nullopt);
}

TEST_F(ManagerTest, InstallTakesTheManagersOwnListingAndReplacesAnOlderVersion) {
  publish({library_listing("echo", "1.0.0", "one")}, 1);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("echo").has_value());
  EXPECT_EQ(util::read_whole_file(home_ / "plugins/echo-1.0.0.so").value(), "one");

  publish({library_listing("echo", "2.0.0", "two")}, 2);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("echo").has_value());
  EXPECT_EQ(util::read_whole_file(home_ / "plugins/echo-2.0.0.so").value(), "two");
  EXPECT_FALSE(std::filesystem::exists(home_ / "plugins/echo-1.0.0.so"));
  const auto saved = load_plugins_file(home_.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].listing.version, "2.0.0");
  EXPECT_TRUE(saved[0].enabled);
  EXPECT_EQ(manager_->installed_plugins(), saved);
}

// The two fixture builds hold a unique C++ symbol, so the loader keeps the first mapped after
// its dlclose; the reinstall must still run the new bytes, and the disable and enable after it too.
TEST_F(ManagerTest, AReinstallOfTheSameVersionWithNewBytesRunsTheNewLibrary) {
  const auto fixture = [](const char* word) {
    const auto path = std::filesystem::path(ZANVEL_PLUGIN_FIXTURES_DIR) / fmt::format("fixture_unique_{}.so", word);
    return util::read_whole_file(path).value();
  };
  const auto listing = [&](const char* word) {
    Listing unique = library_listing("unique", "1.0", fixture(word));
    unique.tools = {"unique_word"};
    return unique;
  };
  const auto word = [&] { return manager_->call_extension("unique_word", nlohmann::json::object()); };

  publish({listing("one")}, 1);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("unique").has_value());
  EXPECT_EQ(word(), nlohmann::json({{"word", "one"}}));

  publish({listing("two")}, 2);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("unique").has_value());
  EXPECT_TRUE(manager_->problems().empty());
  EXPECT_EQ(word(), nlohmann::json({{"word", "two"}}));

  ASSERT_TRUE(manager_->set_enabled("unique", false));
  EXPECT_FALSE(word());
  ASSERT_TRUE(manager_->set_enabled("unique", true));
  EXPECT_EQ(word(), nlohmann::json({{"word", "two"}}));

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ / "plugins")) {
    if (entry.path().extension() == ".so") left.push_back(std::filesystem::relative(entry.path(), home_ / "plugins").string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"unique-1.0.so"}) << "no copy stays behind beside the installed library";
}

TEST_F(ManagerTest, FailedInstallsWriteNothingAndBecomeTheListingsProblem) {
  Listing tampered = library_listing("bad-sum", "1.0.0", "bytes");
  (*tampered.downloads)["linux-x86_64"].sha256 = util::sha256_hex("other");
  Listing elsewhere = library_listing("mac-only", "1.0.0", "bytes");
  elsewhere.downloads = DownloadMap{{"macos-arm64", {"file:///x", "00", std::nullopt}}};
  elsewhere.url = "file:///x";
  elsewhere.sha256 = "00";
  Listing bad_version = library_listing("slash", "1/2", "bytes");
  publish({tampered, elsewhere, bad_version}, 1);
  ASSERT_TRUE(refresh().has_value());

  struct Case {
    std::string id;
    std::string message;
  };
  const Case cases[] = {
      {"bad-sum", "the download does not match the store's checksum, so nothing was installed"},
      {"mac-only", "mac-only has no download for this system (linux-x86_64)"},
      {"slash", "invalid plugin identifier or version: 1/2"},
      {"not-listed", "invalid plugin identifier or version: not-listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto installed = install(c.id);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().to_string(), c.message);
    EXPECT_EQ(manager_->problems().at(c.id), c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "plugins/plugins.json"));
  EXPECT_TRUE(manager_->installed_plugins().empty());
}

TEST_F(ManagerTest, LoadingDropsTheCompanionAppsOwnEntryAndKeepsABadFileAside) {
  Listing app = library_listing("zanvel-agents", "1.2.0", "app");
  app.app = "Zanvel Chat.app";
  Listing plain_agents = library_listing("zanvel-agents", "1.3.0", "lib");
  Listing echo = library_listing("echo", "1.0.0", "echo");
  ASSERT_TRUE(save_installed(home_.path(), {{app, true}, {echo, false}, {plain_agents, true}}).has_value());
  home_.write("plugins/zanvel-agents-1.2.0.so", "app");
  manager_->load_installed();
  const std::vector<InstalledPlugin> kept = {{echo, false}, {plain_agents, true}};
  EXPECT_EQ(manager_->installed_plugins(), kept);
  EXPECT_EQ(load_plugins_file(home_.path()), kept);
  EXPECT_FALSE(std::filesystem::exists(home_ / "plugins/zanvel-agents-1.2.0.so"));

  home_.write("plugins/plugins.json", "[{\"listing\":1}]");
  manager_->load_installed();
  EXPECT_TRUE(manager_->installed_plugins().empty());
  EXPECT_FALSE(std::filesystem::exists(home_ / "plugins/plugins.json"));
}

TEST_F(ManagerTest, LoadingClearsWhatInterruptedCompanionAppInstallsLeft) {
  home_.write(".local/lib/zanvel-agents/zanvel-chat", "app");
  home_.write(".local/lib/.zanvel-app-stage-Killed/.lock", "");
  home_.write(".local/lib/.zanvel-app-stage-Killed/extract/zanvel-chat", "old app");
  const auto download = home_.write("pending/.tmpKilled", "part of a package");
  const auto long_ago = std::filesystem::last_write_time(download) - std::chrono::hours(1);
  std::filesystem::last_write_time(download, long_ago);
  manager_->load_installed();
  EXPECT_EQ(util::testing::names_in(home_ / ".local/lib"), (std::set<std::string>{"zanvel-agents"}));
  EXPECT_EQ(util::testing::names_in(home_ / "pending"), (std::set<std::string>{}));
}

TEST_F(ManagerTest, EnablingWritesTheFlagAndAnUnknownIdChangesNothing) {
  publish({library_listing("echo", "1.0.0", "one")}, 1);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("echo").has_value());
  ASSERT_TRUE(manager_->set_enabled("echo", false).has_value());
  EXPECT_FALSE(load_plugins_file(home_.path()).at(0).enabled);
  EXPECT_FALSE(manager_->installed_plugins().at(0).enabled);
  const auto before = util::read_whole_file(home_ / "plugins/plugins.json").value();
  ASSERT_TRUE(manager_->set_enabled("Echo", true).has_value());
  EXPECT_EQ(util::read_whole_file(home_ / "plugins/plugins.json").value(), before);

  // Installing the same version again writes the same file and enables the entry.
  ASSERT_TRUE(install("echo").has_value());
  EXPECT_TRUE(load_plugins_file(home_.path()).at(0).enabled);
  EXPECT_EQ(util::read_whole_file(home_ / "plugins/echo-1.0.0.so").value(), "one");
}

TEST(ManagerSettings, IndexUrlFallsBackToTheDefault) {
  TestLoop loop;
  util::testing::ScratchDir home;
  home.write("settings.json", R"({"pluginIndexURL": 5})");
  for (const settings::OverrideMap& overrides : {settings::OverrideMap{}, settings::OverrideMap{{"pluginIndexURL", ""}}}) {
    PluginManager::Options options;
    options.data_folder = home.path();
    options.settings = settings::SettingsStore::open(home.path(), overrides).value();
    EXPECT_EQ(PluginManager(std::move(options), loop.executor()).index_url(), kDefaultIndexUrl);
  }
  loop.halt();
}

TEST(ManagerSettings, NoStoredSettingReplacesTheBuiltInKey) {
  TestLoop loop;
  util::testing::ScratchDir home;
  home.write("settings.json", R"({"pluginIndexKey": ")" + std::string(64, 'b') + R"("})");
  auto settings = settings::SettingsStore::open(home.path(), {{"pluginIndexKey", std::string(64, 'c')}}).value();
  EXPECT_EQ(manager::new_for_app(home.path(), settings, nullptr, loop.executor())->release_key(),
            store::index_public_key(std::nullopt, deployment::kReleaseKeyPem));
  loop.halt();
}

// The index is not even read: the store problem says the build has no store.
TEST(ManagerWithoutKey, RefreshFetchesNothingAndSaysTheBuildHasNoStore) {
  TestLoop loop;
  util::testing::ScratchDir home;
  auto settings =
      settings::SettingsStore::open(home.path(), {{"pluginIndexURL", "file://" + (home / "absent.json").string()}}).value();
  PluginManager::Options options;
  options.data_folder = home.path();
  options.settings = settings;
  PluginManager manager(std::move(options), loop.executor());
  EXPECT_FALSE(loop.run(manager.refresh_store()).has_value());
  EXPECT_EQ(manager.store_problem(), std::string(kNoStoreInThisBuild));
  EXPECT_TRUE(manager.store_listings().empty());
  loop.halt();
}

TEST(InstalledList, SavesPrettyAndEmptyAsBrackets) {
  util::testing::ScratchDir home;
  ASSERT_TRUE(save_installed(home.path(), {}).has_value());
  EXPECT_EQ(util::read_whole_file(home / "plugins/plugins.json").value(), "[]");
  EXPECT_TRUE(load_plugins_file(home.path()).empty());
  remove_library(home / "plugins/none.so");
}

// The companion app's listing with a package of `version` and its signature in the store folder.
Listing companion_listing(util::testing::ScratchDir& store, const updater::Ed25519KeyPair& signer, std::string version) {
  const std::string package =
      updater::release_archive({{"zanvel-chat", updater::ArchiveMember::Kind::File, "#!/bin/sh\necho " + version, 0755}})
          .value();
  const auto file = store.write("chat-" + version + ".tar.gz", package);
  store.write("chat-" + version + ".tar.gz.sig", signer.sign(package));
  Listing listing = app_stage::companion_app_listing(version);
  listing.downloads = DownloadMap{{"linux-x86_64", {"file://" + file.string(), util::sha256_hex(package), std::nullopt}}};
  return listing;
}

TEST_F(ManagerTest, ACompanionAppInstallRecordsNoLibraryAndClearsItsProblem) {
  Listing app = companion_listing(store_, signer_, "1.4.0");
  app.plugin_downloads = DownloadMap{{"linux-x86_64", {"file:///nowhere.so", "00", std::nullopt}}};
  Listing broken = app;
  (*broken.downloads)["linux-x86_64"].sha256 = util::sha256_hex("other");
  publish({broken}, 1);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_FALSE(install("zanvel-agents").has_value());
  EXPECT_EQ(manager_->problems().count("zanvel-agents"), 1u);

  publish({app}, 2);
  ASSERT_TRUE(refresh().has_value());
  const auto installed = install("zanvel-agents");
  ASSERT_TRUE(installed.has_value()) << installed.error().to_string();
  EXPECT_TRUE(manager_->problems().empty());
  EXPECT_TRUE(manager_->installed_plugins().empty());
  EXPECT_EQ(util::read_whole_file(home_ / ".local/lib/zanvel-agents/VERSION").value(), "1.4.0\n");

  Listing other = companion_listing(store_, signer_, "2.0.0");
  other.id = "acme-notes";
  other.app = "Acme Notes.app";
  const std::string package =
      updater::release_archive({{"acme-notes", updater::ArchiveMember::Kind::File, "#!/bin/sh\n", 0755}}).value();
  const auto file = store_.write("acme.tar.gz", package);
  store_.write("acme.tar.gz.sig", signer_.sign(package));
  other.downloads = DownloadMap{{"linux-x86_64", {"file://" + file.string(), util::sha256_hex(package), std::nullopt}}};
  other.plugin_downloads = DownloadMap{{"macos-arm64", {"file:///nowhere.so", "00", std::nullopt}}};
  publish({other}, 3);
  ASSERT_TRUE(refresh().has_value());
  const auto without_library = install("acme-notes");
  ASSERT_TRUE(without_library.has_value()) << without_library.error().to_string();
  EXPECT_TRUE(manager_->installed_plugins().empty());

  const auto library = store_.write("acme-lib.so", "lib");
  other.plugin_downloads = DownloadMap{{"linux-x86_64", {"file://" + library.string(), util::sha256_hex("lib"), std::nullopt}}};
  publish({other}, 4);
  ASSERT_TRUE(refresh().has_value());
  ASSERT_TRUE(install("acme-notes").has_value());
  EXPECT_EQ(util::read_whole_file(home_ / "plugins/acme-notes-2.0.0.so").value(), "lib");
  ASSERT_EQ(manager_->installed_plugins().size(), 1u);
}

TEST_F(ManagerTest, ANewerCompanionAppIsStagedOnceAndOnlyWhenInstalled) {
  publish({companion_listing(store_, signer_, "1.5.0")}, 1);
  EXPECT_EQ(loop_.run(manager_->stage_companion_app()).value(), false);
  EXPECT_FALSE(std::filesystem::exists(app_stage::pending_listing_path(home_.path())));

  home_.write(".local/lib/zanvel-agents/zanvel-chat", "old");
  home_.write(".local/lib/zanvel-agents/VERSION", "1.4.0\n");
  EXPECT_EQ(loop_.run(manager_->stage_companion_app()).value(), true);
  const auto stage = app_stage::pending_listing_path(home_.path());
  EXPECT_EQ(app_stage::read_pending_stage(home_.path()), "1.5.0");
  EXPECT_TRUE(std::filesystem::exists(stage / app_stage::kStagedPackage));
  EXPECT_EQ(app_stage::read_signed_listing(stage, signer_.public_key())->version, "1.5.0");
  EXPECT_EQ(loop_.run(manager_->stage_companion_app()).value(), false);

  ASSERT_EQ(loop_.run(manager_->apply_staged_app()).value(), true);
  EXPECT_EQ(util::read_whole_file(home_ / ".local/lib/zanvel-agents/zanvel-chat").value(), "#!/bin/sh\necho 1.5.0");
  EXPECT_EQ(loop_.run(manager_->stage_companion_app()).value(), false);
}

}  // namespace
}  // namespace zanvel::plugins
