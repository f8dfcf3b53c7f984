#include "core/launch_at_login/launch_at_login.h"

#include <gtest/gtest.h>

#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::launch_at_login {
namespace {

TEST(LaunchAtLogin, WritesTheEntryForTheInstalledProgramElseTheRunningOne) {
  util::testing::ScratchDir scratch;
  Registration registration{scratch / "config", scratch / "bin/zanvel", scratch / "build dir/zanvel"};
  auto entry = sync_registration(StartAtLogin::On, registration);
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(*entry, scratch / "config/autostart/zanvel.desktop");
  std::string text = util::testing::file_text(*entry);
  EXPECT_NE(text.find("\nExec=\"" + (scratch / "build dir/zanvel").string() + "\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden=true"), std::string::npos);

  scratch.write("bin/zanvel", "program");
  ASSERT_TRUE(sync_registration(StartAtLogin::Off, registration));
  text = util::testing::file_text(*entry);
  EXPECT_NE(text.find("\nExec=" + (scratch / "bin/zanvel").string() + "\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("Hidden=true\n"));
  EXPECT_EQ(util::testing::names_in(scratch / "config/autostart"), std::set<std::string>{"zanvel.desktop"});

  ASSERT_TRUE(unregister(registration));
  EXPECT_FALSE(std::filesystem::exists(*entry));
  EXPECT_TRUE(unregister(registration));
}

TEST(LaunchAtLogin, AFolderInTheWayFailsWithItsPath) {
  util::testing::ScratchDir scratch;
  scratch.write("config/autostart", "a file where the folder goes");
  Registration registration{scratch / "config", scratch / "bin/zanvel", scratch / "zanvel"};
  auto entry = sync_registration(StartAtLogin::On, registration);
  ASSERT_FALSE(entry);
  EXPECT_TRUE(entry.error().message.starts_with((scratch / "config/autostart").string())) << entry.error().message;
}

TEST(LaunchAtLogin, TheSettingIsStoredAsABoolean) {
  util::testing::ScratchDir scratch;
  auto store = settings::SettingsStore::open(scratch.path(), {});
  ASSERT_TRUE(store);
  ASSERT_TRUE(save_setting(**store, true));
  ASSERT_TRUE(save_setting(**store, false));
  const auto saved = nlohmann::json::parse(util::testing::file_text(scratch / "settings.json"));
  EXPECT_EQ(saved.at("launchAtLogin"), nlohmann::json(false));
  EXPECT_EQ((*store)->get_flag("launchAtLogin"), false);
}

TEST(LaunchAtLogin, AStoreThatCannotWriteGivesItsMessage) {
  util::testing::ScratchDir scratch;
  auto store = settings::SettingsStore::open(scratch.path(), {});
  ASSERT_TRUE(store);
  scratch.write("settings.json/in the way", "a folder where the file goes");
  auto saved = save_setting(**store, true);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
}

}  // namespace
}  // namespace zanvel::launch_at_login
