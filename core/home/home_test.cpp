#include "core/home/home.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::home {
namespace {

namespace fs = std::filesystem;
using util::testing::ScopedCurrentDir;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(HomeErrorTest, MessagesAreTheFixedTexts) {
  struct Case {
    HomeError error;
    std::string message;
  };
  const Case cases[] = {
      {HomeError(HomeError::NoDataDir{}), "could not determine user data directory"},
      {HomeError(HomeError::NoHomeDir{}), "could not determine user home directory"},
      {HomeError(HomeError::MissingScratchHome{}),
       "selftest requires ZANVEL_HOME to point to a scratch folder"},
      {HomeError::io("/z/home", "Permission denied"), "I/O error at /z/home: Permission denied"},
      {HomeError::json("/z/settings.json", "trailing characters at line 1 column 4"),
       "invalid JSON in /z/settings.json: trailing characters at line 1 column 4"},
      {HomeError::io("/z/\xFF", "No such file or directory"),
       "I/O error at /z/\xEF\xBF\xBD: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(MakeHomeDirTest, WithoutChosenOrBaseThereIsNoDataFolder) {
  for (const auto& chosen : {std::optional<fs::path>(), std::optional<fs::path>(fs::path())}) {
    auto home = make_home_dir(chosen, std::nullopt);
    ASSERT_FALSE(home);
    EXPECT_TRUE(home.error().is<HomeError::NoDataDir>());
  }
}

TEST(MakeHomeDirTest, BaseGetsZanvelCreatedOwnerOnlyWithMissingParents) {
  ScratchDir dir;
  const auto base = dir / "data" / "share";
  auto home = make_home_dir(fs::path(), base);
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, base / "Zanvel");
  EXPECT_TRUE(fs::is_directory(*home));
  EXPECT_EQ(mode_of(*home), 0700u);
  EXPECT_EQ(mode_of(dir / "data"), 0700u);
}

TEST(MakeHomeDirTest, ExistingDefaultHomeIsTightenedButAChosenOneIsLeftAlone) {
  ScratchDir dir;
  fs::create_directories(dir / "base" / "Zanvel");
  fs::create_directories(dir / "shared");
  fs::permissions(dir / "base" / "Zanvel", fs::perms(0755));
  fs::permissions(dir / "shared", fs::perms(0775));
  ASSERT_TRUE(make_home_dir(std::nullopt, dir / "base"));
  ASSERT_TRUE(make_home_dir(dir / "shared", dir / "base"));
  EXPECT_EQ(mode_of(dir / "base" / "Zanvel"), 0700u);
  EXPECT_EQ(mode_of(dir / "shared"), 0775u);
}

TEST(MakeHomeDirTest, ChosenFolderIsCreatedAndReturnedUnchanged) {
  ScratchDir dir;
  const auto chosen = dir / "a" / "b" / "home";
  auto home = make_home_dir(chosen, dir / "ignored");
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, chosen);
  EXPECT_EQ(mode_of(chosen), 0700u);
  EXPECT_FALSE(fs::exists(dir / "ignored"));
}

TEST(MakeHomeDirTest, RelativeChosenStaysRelative) {
  ScratchDir dir;
  ScopedCurrentDir inside(dir.path());
  auto home = make_home_dir(fs::path("rel/home"), std::nullopt);
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, fs::path("rel/home"));
  EXPECT_TRUE(fs::is_directory(dir / "rel" / "home"));
}

TEST(MakeHomeDirTest, AFileInTheWayIsAnIoErrorNamingTheHome) {
  ScratchDir dir;
  std::ofstream(dir / "file") << "x";
  for (const auto& chosen : {dir / "file", dir / "file" / "below"}) {
    auto home = make_home_dir(chosen, std::nullopt);
    ASSERT_FALSE(home) << chosen;
    ASSERT_TRUE(home.error().is<HomeError::Io>());
    EXPECT_EQ(std::get<HomeError::Io>(home.error().value()).path, chosen);
    EXPECT_TRUE(home.error().message().starts_with("I/O error at " + chosen.string() + ": "))
        << home.error().message();
  }
}

// The environment every resolve test starts from: HOME and the data folder in a scratch folder.
class ResolveTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  ScopedEnv home_env{"HOME", (dir / "user").string()};
  ScopedEnv data_env{"XDG_DATA_HOME", (dir / "data").string()};
  ScopedEnv zanvel_env{"ZANVEL_HOME", std::nullopt};
  ScopedEnv register_env{"ZANVEL_REGISTER_HOME", std::nullopt};
};

TEST_F(ResolveTest, ZanvelHomeWinsWhenSetAndValid) {
  ScopedEnv chosen("ZANVEL_HOME", (dir / "chosen").string());
  auto home = resolve_dir();
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, dir / "chosen");
  EXPECT_TRUE(fs::is_directory(dir / "chosen"));
  EXPECT_EQ(webview_data_dir(), dir / "chosen" / "webview");
}

TEST_F(ResolveTest, EmptyZanvelHomeCountsAsUnset) {
  ScopedEnv empty("ZANVEL_HOME", "");
  auto home = resolve_dir();
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, dir / "data" / "Zanvel");
  EXPECT_EQ(webview_data_dir(), std::nullopt);
}

TEST_F(ResolveTest, InvalidUtf8ZanvelHomeFallsBackButStillNamesTheWebViewFolder) {
  const std::string raw = (dir / "bad\xFF").string();
  ScopedEnv bad("ZANVEL_HOME", raw);
  auto home = resolve_dir();
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(*home, dir / "data" / "Zanvel");
  EXPECT_EQ(webview_data_dir(), fs::path(raw) / "webview");
}

TEST_F(ResolveTest, WebViewFolderIsMadeOwnerOnlyWithANewHomeAroundIt) {
  const auto chosen = dir / "fresh" / "home";
  ScopedEnv fresh("ZANVEL_HOME", chosen.string());
  auto webview = prepare_webview_data_dir();
  ASSERT_TRUE(webview) << webview.error().message();
  EXPECT_EQ(*webview, chosen / "webview");
  for (const auto& folder : {dir / "fresh", chosen, chosen / "webview"}) EXPECT_EQ(mode_of(folder), 0700u) << folder;

  // A folder left with the default mode by an earlier start is narrowed.
  fs::permissions(chosen / "webview", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(prepare_webview_data_dir());
  EXPECT_EQ(mode_of(chosen / "webview"), 0700u);
}

TEST_F(ResolveTest, WithoutZanvelHomeTheWebViewsKeepNoFolderAndAFileInTheWayIsAnError) {
  auto none = prepare_webview_data_dir();
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "data"));

  ScopedEnv chosen("ZANVEL_HOME", (dir / "taken").string());
  fs::create_directories(dir / "taken");
  std::ofstream(dir / "taken" / "webview") << "x";
  auto blocked = prepare_webview_data_dir();
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().is<HomeError::Io>()) << blocked.error().message();
}

TEST_F(ResolveTest, DataFolderFallsBackToHomeLocalShare) {
  for (const char* data : {"", "relative/data"}) {
    ScopedEnv unset_data("XDG_DATA_HOME", std::string(data));
    EXPECT_EQ(data_dir(), dir / "user" / ".local" / "share") << data;
    auto home = resolve_dir();
    ASSERT_TRUE(home) << home.error().message();
    EXPECT_EQ(*home, dir / "user" / ".local" / "share" / "Zanvel");
  }
}

TEST_F(ResolveTest, ProfileFolderPrefersRegisterHomeThenUserHome) {
  EXPECT_EQ(profile_dir(), dir / "user");
  {
    ScopedEnv empty("ZANVEL_REGISTER_HOME", "");
    EXPECT_EQ(profile_dir(), dir / "user");
  }
  {
    ScopedEnv chosen("ZANVEL_REGISTER_HOME", "relative/profile");
    EXPECT_EQ(profile_dir(), fs::path("relative/profile"));
  }
  EXPECT_FALSE(fs::exists(dir / "user"));  // never created
}

TEST_F(ResolveTest, UserHomeFallsBackToThePasswordDatabase) {
  ScopedEnv no_home("HOME", std::nullopt);
  auto home = user_home_dir();
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->is_absolute()) << *home;
  EXPECT_EQ(profile_dir(), *home);
}

}  // namespace
}  // namespace zanvel::home
