#include "app/tray/shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include "core/util/test_scratch.h"

namespace zanvel::shortcut {
namespace {

namespace fs = std::filesystem;

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("HOME"));
    folders_.desktop = root_ / "Desktop";
    folders_.applications = root_ / ".local/share/applications";
    fs::create_directories(*folders_.desktop);
    fs::create_directories(*folders_.applications);
  }

  void install_entry(const std::string& text) {
    std::ofstream(*folders_.applications / "zanvel.desktop") << text;
  }

  fs::path root_;
  ShortcutFolders folders_;
};

TEST_F(ShortcutTest, ShownCopiesTheInstalledEntryAsAnExecutableShortcut) {
  install_entry("[Desktop Entry]\nName=Zanvel\n");
  std::ofstream(*folders_.desktop / "zanvel.desktop") << "stale";
  ASSERT_TRUE(apply_desktop_shortcut(folders_, DockPresence::Shown).has_value());
  EXPECT_EQ(util::testing::file_text(*folders_.desktop / "zanvel.desktop"), "[Desktop Entry]\nName=Zanvel\n");
  auto perms = fs::status(*folders_.desktop / "zanvel.desktop").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(ShortcutTest, AMissingDesktopFolderIsCreatedForTheShortcut) {
  install_entry("[Desktop Entry]\nName=Zanvel\n");
  const ShortcutFolders fresh{root_ / "Schreibtisch", folders_.applications};
  ASSERT_TRUE(apply_desktop_shortcut(fresh, DockPresence::Hidden).has_value());
  EXPECT_FALSE(fs::exists(*fresh.desktop)) << "removing creates nothing";
  ASSERT_TRUE(apply_desktop_shortcut(fresh, DockPresence::Shown).has_value());
  EXPECT_EQ(util::testing::file_text(*fresh.desktop / "zanvel.desktop"), "[Desktop Entry]\nName=Zanvel\n");

  std::ofstream(root_ / "a-file") << "x";
  auto blocked = apply_desktop_shortcut({root_ / "a-file" / "Desktop", folders_.applications}, DockPresence::Shown);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("create the desktop folder failed: ")) << blocked.error();
}

TEST_F(ShortcutTest, HiddenRemovesTheShortcutAndAMissingOneIsNoFailure) {
  std::ofstream(*folders_.desktop / "zanvel.desktop") << "x";
  ASSERT_TRUE(apply_desktop_shortcut(folders_, DockPresence::Hidden).has_value());
  EXPECT_FALSE(fs::exists(*folders_.desktop / "zanvel.desktop"));
  EXPECT_TRUE(apply_desktop_shortcut(folders_, DockPresence::Hidden).has_value());
}

TEST_F(ShortcutTest, FailuresNameTheStepAndLeaveTheDesktopAlone) {
  auto missing = apply_desktop_shortcut(folders_, DockPresence::Shown);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("update the desktop shortcut failed: ")) << missing.error();
  EXPECT_FALSE(fs::exists(*folders_.desktop / "zanvel.desktop"));

  ShortcutFolders no_desktop{std::nullopt, folders_.applications};
  auto unfound = apply_desktop_shortcut(no_desktop, DockPresence::Hidden);
  ASSERT_FALSE(unfound.has_value());
  EXPECT_TRUE(unfound.error().starts_with("find a user folder")) << unfound.error();

  if (::geteuid() != 0) {
    install_entry("x");
    fs::permissions(*folders_.desktop, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = apply_desktop_shortcut(folders_, DockPresence::Shown);
    fs::permissions(*folders_.desktop, fs::perms::owner_all);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "update the desktop shortcut was not allowed");
  }
}

}  // namespace
}  // namespace zanvel::shortcut
