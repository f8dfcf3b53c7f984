#include "core/files/home_guard.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;

class HomeGuardTest : public ::testing::Test {
 protected:
  HomeGuardTest() : home_(tree_.folder("home")), guard_(home_, {home_ / ".local/share/Own"}) {}

  util::testing::ScratchDir tree_;
  fs::path home_;
  HomeGuard guard_;
};

TEST_F(HomeGuardTest, HomeSpellingsResolveToTheHomeFolder) {
  tree_.folder("home/Documents");
  for (const char* requested : {"", "   ", "~", " ~ "}) {
    EXPECT_EQ(guard_.resolve(requested), home_) << '"' << requested << '"';
  }
  EXPECT_EQ(guard_.resolve("~/Documents"), home_ / "Documents");
  EXPECT_EQ(guard_.resolve("~\\Documents"), home_ / "Documents");
  EXPECT_EQ(guard_.resolve("Documents"), home_ / "Documents");
  EXPECT_EQ(guard_.resolve((home_ / "Documents").string()), home_ / "Documents");
}

TEST_F(HomeGuardTest, PathsThatEscapeAreRefused) {
  tree_.folder("outside");
  tree_.link("home/escape", tree_.path() / "outside");
  tree_.folder("home-sibling");
  const std::string outside(kOutsideHome);
  for (const std::string& requested :
       {std::string("../.."), std::string("~/../outside"), std::string("Documents/../../x"),
        std::string("escape"), std::string("escape/missing/file.txt"), std::string("/etc/hosts"),
        (tree_.path() / "home-sibling").string()}) {
    const auto resolved = guard_.resolve(requested);
    ASSERT_FALSE(resolved.has_value()) << requested;
    EXPECT_EQ(resolved.error(), outside) << requested;
  }
}

TEST_F(HomeGuardTest, MissingPathInsideHomePasses) {
  EXPECT_EQ(guard_.resolve("~/new/./deeper/../file.txt"), home_ / "new/file.txt");
}

TEST_F(HomeGuardTest, SymlinkIntoARefusedPlaceIsRefused) {
  tree_.write("home/.ssh/id_ed25519", "key");
  tree_.link("home/innocent", home_ / ".ssh/id_ed25519");
  const auto resolved = guard_.resolve("innocent");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), std::string(kRefusedPlace));
}

TEST_F(HomeGuardTest, RefusedPlaces) {
  struct Case {
    const char* relative;
    bool refused;
  };
  const Case cases[] = {
      {".ssh", true},
      {".SSH/config", true},
      {".sshkeys", false},
      {"project/.env", true},
      {"project/.env.local", true},
      {"project/.ENV.Production", true},
      {"project/.envrc", false},
      {"project/env.txt", false},
      {"Library/Keychains", true},
      {"AppData/Local", true},
      {".local/share/keyrings/login.keyring", true},
      {".local/share/other", false},
      {".config/gh/hosts.yml", true},
      {".git-credentials", true},
      {".docker/config.json", true},
      {".docker/other.json", false},
      {".kube/config", true},
      {".npmrc", true},
      {".claude/credentials.json", true},
      {".aws/credentials", true},
      {".vek/agent/auth.json", true},
      {".zanvel/cloud-coding.key", true},
      {".local/share/Own/secrets.json", true},
      {".local/share/Owner", false},
      {"Documents/notes.md", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard_.is_refused(home_ / c.relative), c.refused) << c.relative;
  }
  EXPECT_FALSE(guard_.is_refused(tree_.path() / ".ssh"));
  EXPECT_TRUE(guard_.is_refused(tree_.path() / "elsewhere/.env"));
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/home/u", "/home/u"));
  EXPECT_TRUE(is_within("/home/u", "/home/u/a/b"));
  EXPECT_TRUE(is_within("/home/u/", "/home/u/a"));
  EXPECT_FALSE(is_within("/home/u", "/home/user"));
  EXPECT_FALSE(is_within("/home/u", "/home"));
}

TEST(SkippedDirs, ExactNamesOnly) {
  for (const char* name :
       {".git", ".venv", ".next", ".build", "DerivedData", "__pycache__", "node_modules"}) {
    EXPECT_TRUE(is_skipped_dir(name)) << name;
  }
  for (const char* name : {"Node_modules", ".github", "build", "derivedData"}) {
    EXPECT_FALSE(is_skipped_dir(name)) << name;
  }
}

}  // namespace
}  // namespace zanvel::files
