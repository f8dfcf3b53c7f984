#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

using util::testing::file_text;
using util::testing::ScratchDir;

class ManagerExtensions : public ::testing::Test {
 protected:
  ScratchDir data;
  boost::asio::io_context io;

  InstalledPlugin echo(const std::string& version) {
    Listing listing;
    listing.id = "echo";
    listing.name = "Echo";
    listing.version = version;
    listing.tools = {"echo_say"};
    listing.instructions = "Use echo_say to repeat text.";
    listing.tick = true;
    const auto path = *library_path(data.path(), "echo", version);
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    std::filesystem::copy_file(std::filesystem::path(ZANVEL_PLUGIN_FIXTURES_DIR) / "fixture_echo.so", path,
                               std::filesystem::copy_options::overwrite_existing);
    return {listing, true};
  }

  std::unique_ptr<PluginManager> start(const std::vector<InstalledPlugin>& installed) {
    EXPECT_TRUE(save_installed(data.path(), installed));
    PluginManager::Options options;
    options.data_folder = data.path();
    options.host_services = std::make_shared<NoHostServices>();
    auto manager = std::make_unique<PluginManager>(std::move(options), io.get_executor());
    manager->load_installed();
    manager->sync_loaded();
    return manager;
  }
};

TEST_F(ManagerExtensions, StartLoadsTheEnabledEntriesForChatAndVoice) {
  auto manager = start({echo("1.0")});
  EXPECT_TRUE(manager->problems().empty());
  agent::ExtensionHost& host = *manager;
  ASSERT_EQ(host.declarations(0).size(), 1u);
  EXPECT_EQ(host.declarations(1).size(), 1u);
  EXPECT_EQ(host.prompt_entries(), "Extensions:\n- Echo: Use echo_say to repeat text.");
  EXPECT_EQ(host.call_tool("echo_say", {{"text", "hi"}}, nullptr), nlohmann::json({{"said", "HI"}}));
  std::vector<std::string> lines;
  EXPECT_EQ(host.call_tool("echo_say", {{"text", "a"}}, [&](std::string line) { lines.push_back(line); }),
            nlohmann::json({{"said", "A"}}));
  EXPECT_TRUE(host.narrated_tools().empty());
  manager->shutdown();
  EXPECT_TRUE(host.declarations(1).empty());
  manager->sync_loaded();
  EXPECT_EQ(host.declarations(1).size(), 1u);
}

TEST_F(ManagerExtensions, UninstallOfAnUnknownIdChangesNothing) {
  auto manager = start({echo("1.0")});
  const std::string before = file_text(plugins_file_path(data.path()));
  EXPECT_TRUE(manager->uninstall("other"));
  EXPECT_EQ(file_text(plugins_file_path(data.path())), before);
  EXPECT_EQ(manager->loaded_extensions().size(), 1u);
}

TEST_F(ManagerExtensions, UninstallRemovesEveryEntryButOnlyTheFirstLibrary) {
  auto manager = start({echo("1.0"), echo("2.0")});
  EXPECT_TRUE(manager->uninstall("echo"));
  EXPECT_TRUE(load_plugins_file(data.path()).empty());
  EXPECT_TRUE(manager->loaded_extensions().empty());
  EXPECT_FALSE(manager->call_extension("echo_say", nlohmann::json::object()));
  EXPECT_FALSE(std::filesystem::exists(*library_path(data.path(), "echo", "1.0")));
  EXPECT_TRUE(std::filesystem::exists(*library_path(data.path(), "echo", "2.0")));
}

}  // namespace
}  // namespace zanvel::plugins
