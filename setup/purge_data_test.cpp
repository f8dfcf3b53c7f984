#include "setup/purge_data.h"

#include <cerrno>
#include <map>

#include "core/util/read_file.h"
#include "core/util/test_scratch.h"
#include "setup/data_folder_names.h"
#include "setup/folder_tree_for_tests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using installer::testing::tree_of;

// A user's HOME with its XDG folders at their defaults, in a scratch folder that holds it.
struct ScratchUser {
  util::testing::ScratchDir scratch;
  InstallPaths paths;

  ScratchUser() {
    paths.home = scratch.folder("user");
    paths.data_home = scratch.folder("user/.local/share");
    paths.config_home = scratch.folder("user/.config");
    paths.state_home = scratch.folder("user/.local/state");
    paths.cache_home = scratch.folder("user/.cache");
    paths.data_dir = paths.data_home / "Zanvel";
  }

  PurgeTarget target(const fs::path& folder) {
    paths.data_dir = folder;
    return *purge_target(paths);
  }
};

TEST(PurgeDataTest, FoldersThatAreNotZanvelsAreRefusedAndNothingGoes) {
  struct Case {
    const char* data_dir;  // under the scratch folder, or absolute
    const char* reason;  // <scratch> stands for the scratch folder
  };
  const Case cases[] = {
      {"user", "it is the home folder"},
      {"", "it holds the home folder <scratch>/user"},
      {"user/.local/share", "it is the XDG data folder"},
      {"user/.local", "it holds the XDG data folder <scratch>/user/.local/share"},
      {"user/.config", "it is the XDG config folder"},
      {"user/.local/state", "it is the XDG state folder"},
      {"user/.cache", "it is the XDG cache folder"},
      {"elsewhere data", "it is the XDG data folder"},
      {"user/link home", "it is a link"},
      {"user/link home/", "it is a link"},
      {"user/link home/.", "it is a link"},
      {"user/link home/memory/..", "it is a link"},
      {"user/zh/memory link/..", "\"..\" in it steps back over <scratch>/user/zh/memory link, a link"},
      {"user/zh/missing/..", "\"..\" in it steps back over <scratch>/user/zh/missing, which is not a folder"},
      {"user/empty purge", "it holds no zanvel.log, so it is not Zanvel's data folder"},
      {"user/false mark", "it holds no zanvel.log, so it is not Zanvel's data folder"},
      {"user/zanvel.log", "it is not a folder"},
      {"user/projects", "it holds no zanvel.log, so it is not Zanvel's data folder"},
      {"relative", "it is not an absolute path"},
  };
  for (const Case& c : cases) {
    ScratchUser user;
    // Each folder holds the assistant's log and others' files beside it.
    for (const char* folder : {"user", "user/.local/share", "user/.local", "user/.config", "user/.local/state",
                               "user/.cache", "elsewhere data", "sibling"}) {
      user.scratch.write(std::string(folder) + "/zanvel.log", "log");
      user.scratch.write(std::string(folder) + "/theirs.txt", "keep");
    }
    user.scratch.link("user/link home", user.scratch / "sibling");
    user.scratch.write("sibling/memory/core.md", "theirs");
    // Zanvel's folder, seen from the text; through the link the system reaches the sibling's folder.
    user.scratch.write("user/zh/zanvel.log", "log");
    user.scratch.link("user/zh/memory link", user.scratch / "sibling/memory");
    user.scratch.write("user/projects/settings.json", "{}");
    user.scratch.write("user/projects/plugins/tool.py", "x");
    // A folder named as a purge folder but without the mark, or with another text in its place,
    // stands for no log.
    for (const char* folder : {"user/empty purge", "user/false mark"}) {
      user.scratch.write(std::string(folder) + "/settings.json", "{}");
      user.scratch.write(std::string(folder) + "/memory/core.md", "theirs");
      user.scratch.folder(std::string(folder) + "/.zanvel-purge-1");
    }
    user.scratch.write("user/false mark/.zanvel-purge-1/zanvel-purge.mark", "mine");
    user.paths.data_home = user.scratch / "elsewhere data";
    const fs::path folder = fs::path(c.data_dir).is_absolute() || std::string_view(c.data_dir) == "relative"
                                ? fs::path(c.data_dir)
                                : user.scratch / c.data_dir;
    const auto before = tree_of(user.scratch.path());
    const PurgeTarget target = user.target(folder);
    const auto checked = check_purge(target);
    ASSERT_FALSE(checked) << c.data_dir;
    const auto purged = purge_data(target);
    ASSERT_FALSE(purged) << c.data_dir;
    const std::string expected = "file operation failed: remove data dir: refused ";
    EXPECT_THAT(purged.error().display(), HasSubstr(expected)) << c.data_dir;
    std::string reason = c.reason;
    if (const auto at = reason.find("<scratch>"); at != std::string::npos) {
      reason.replace(at, 9, user.scratch.path().string());
    }
    EXPECT_THAT(purged.error().display(), HasSubstr(": " + reason + ";")) << c.data_dir;
    EXPECT_THAT(purged.error().display(), HasSubstr("; nothing was removed")) << c.data_dir;
    EXPECT_EQ(checked.error().display(), purged.error().display());
    EXPECT_EQ(purged.error().exit_code(), 6);
    EXPECT_EQ(tree_of(user.scratch.path()), before) << c.data_dir;
  }
}

TEST(PurgeDataTest, OnlyZanvelsEntriesGoAndNoLinkIsFollowed) {
  ScratchUser user;
  const fs::path home = user.scratch.folder("user/zanvel home");
  for (const char* own : {"zanvel.log", "settings.json", "settings.json.bad-20260101T000000Z", "provider.json.bad",
                          ".tmpAbC123", "chats/index.json", "chats/deep/a.json", "plugins/plugins.json"}) {
    user.scratch.write("user/zanvel home/" + std::string(own), "own");
  }
  user.scratch.write("outside/notes.md", "mine");
  user.scratch.write("outside/file.txt", "mine");
  user.scratch.link("user/zanvel home/memory", user.scratch / "outside");
  user.scratch.link("user/zanvel home/chats/deep/out", user.scratch / "outside/file.txt");
  for (const char* theirs : {"notes.txt", "settings.json.old", "my folder/inner.txt"}) {
    user.scratch.write("user/zanvel home/" + std::string(theirs), "theirs");
  }
  user.scratch.link("user/zanvel home/photos", user.scratch / "outside");
  const auto outside = tree_of(user.scratch / "outside");

  auto purged = purge_data(user.target(home));
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(purged->folder, home);
  EXPECT_EQ(purged->outcome, PurgeOutcome::EntriesTaken);
  EXPECT_EQ(purged->kept, (std::vector<std::string>{"my folder", "notes.txt", "photos", "settings.json.old"}));
  EXPECT_EQ(tree_of(home), (std::map<std::string, std::string>{{"my folder", "/"},
                                                                {"my folder/inner.txt", "theirs"},
                                                                {"notes.txt", "theirs"},
                                                                {"photos", "-> " + (user.scratch / "outside").string()},
                                                                {"settings.json.old", "theirs"}}));
  EXPECT_EQ(tree_of(user.scratch / "outside"), outside);

  // With only the assistant's entries left, the folder goes too.
  for (const char* theirs : {"notes.txt", "settings.json.old", "my folder", "photos"}) fs::remove_all(home / theirs);
  user.scratch.write("user/zanvel home/zanvel.log", "own");
  purged = purge_data(user.target(home / "."));
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(purged->folder, home);
  EXPECT_EQ(purged->outcome, PurgeOutcome::FolderRemoved);
  EXPECT_TRUE(purged->kept.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(home)));
  // A missing folder is nothing to do.
  purged = purge_data(user.target(home));
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(purged->outcome, PurgeOutcome::NoFolder);
}

TEST(PurgeDataTest, TheDefaultPlaceNeedsNoLogAndGoesWhenEmpty) {
  ScratchUser user;
  user.scratch.write("user/.local/share/Zanvel/settings.json", "{}");
  const PurgeTarget target = user.target(user.paths.data_home / "Zanvel");
  EXPECT_TRUE(target.default_place);
  auto purged = purge_data(target);
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_FALSE(fs::exists(user.paths.data_home / "Zanvel"));
  fs::create_directories(user.paths.data_home / "Zanvel");
  ASSERT_TRUE(purge_data(target));
  EXPECT_FALSE(fs::exists(user.paths.data_home / "Zanvel"));
  EXPECT_FALSE(user.target(user.scratch / "user/.local/share/zanvel").default_place);
  EXPECT_TRUE(user.target(user.scratch / "user/.local/share/Zanvel/.").default_place);
  // Nothing of Zanvel's in it: it stays as it is.
  user.scratch.write("user/.local/share/Zanvel/notes.txt", "theirs");
  purged = purge_data(target);
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(purged->outcome, PurgeOutcome::NothingTaken);
  EXPECT_EQ(purged->kept, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(tree_of(user.paths.data_home / "Zanvel"), (std::map<std::string, std::string>{{"notes.txt", "theirs"}}));
}

// Only a purge folder with the purge's mark is Zanvel's, and only Zanvel's entries go from it.
TEST(PurgeDataTest, PurgeFoldersLoseOnlyZanvelsEntriesAndOnlyWithTheirMark) {
  ScratchUser user;
  const fs::path home = user.scratch.folder("user/zh");
  const std::string mark(kPurgeMarkText);
  user.scratch.write("user/zh/zanvel.log", "own");
  // Left by interrupted purges: one with Zanvel's entries alone, one with someone else's beside them.
  for (const char* own : {".zanvel-purge-2/zanvel-purge.mark", ".zanvel-purge-2/chats/a.json", ".zanvel-purge-2/memory/core.md",
                          ".zanvel-purge-3/zanvel-purge.mark", ".zanvel-purge-3/settings.json"}) {
    user.scratch.write("user/zh/" + std::string(own), std::string(own).ends_with(".mark") ? mark : "own");
  }
  user.scratch.write("user/zh/.zanvel-purge-3/letter.txt", "theirs");
  // Named as purge folders, without the mark: not Zanvel's, whatever they hold.
  user.scratch.write("user/zh/.zanvel-purge-7/Documents-copy/thesis-final.txt", "theirs");
  user.scratch.write("user/zh/.zanvel-purge-7/settings.json", "theirs");
  user.scratch.write("user/zh/.zanvel-purge-8/zanvel-purge.mark", mark + "x");
  user.scratch.write("user/zh/.zanvel-purge-8/chats/b.json", "theirs");
  user.scratch.write("outside/zanvel-purge.mark", mark);
  user.scratch.write("outside/settings.json", "theirs");
  user.scratch.link("user/zh/.zanvel-purge-9", user.scratch / "outside");

  const auto purged = purge_data(user.target(home));
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(purged->outcome, PurgeOutcome::EntriesTaken);
  EXPECT_EQ(purged->kept,
            (std::vector<std::string>{".zanvel-purge-3", ".zanvel-purge-7", ".zanvel-purge-8", ".zanvel-purge-9"}));
  EXPECT_EQ(tree_of(home), (std::map<std::string, std::string>{
                               {".zanvel-purge-3", "/"},
                               {".zanvel-purge-3/letter.txt", "theirs"},
                               {".zanvel-purge-7", "/"},
                               {".zanvel-purge-7/Documents-copy", "/"},
                               {".zanvel-purge-7/Documents-copy/thesis-final.txt", "theirs"},
                               {".zanvel-purge-7/settings.json", "theirs"},
                               {".zanvel-purge-8", "/"},
                               {".zanvel-purge-8/chats", "/"},
                               {".zanvel-purge-8/chats/b.json", "theirs"},
                               {".zanvel-purge-8/zanvel-purge.mark", mark + "x"},
                               {".zanvel-purge-9", "-> " + (user.scratch / "outside").string()},
                           }));
  EXPECT_EQ(tree_of(user.scratch / "outside"),
            (std::map<std::string, std::string>{{"settings.json", "theirs"}, {"zanvel-purge.mark", mark}}));
}

// Calls that fail at step `fail_at` (counted from 1) with EIO; 0 fails none. `steps` counts them.
PurgeCalls calls_failing_at(int fail_at, int& steps) {
  const auto fails = [fail_at, &steps] {
    if (++steps != fail_at) return false;
    errno = EIO;
    return true;
  };
  PurgeCalls calls;
  calls.make_folder = [fails](int dir, const char* name, mode_t mode) { return fails() ? -1 : ::mkdirat(dir, name, mode); };
  calls.rename = [fails](int from_dir, const char* from, int to_dir, const char* to) {
    return fails() ? -1 : ::renameat(from_dir, from, to_dir, to);
  };
  calls.remove = [fails](int dir, const char* name, int flags) { return fails() ? -1 : ::unlinkat(dir, name, flags); };
  calls.write_new_file = [fails](int dir, const char* name, std::string_view text) {
    return fails() ? -1 : write_new_file_at(dir, name, text);
  };
  return calls;
}

TEST(PurgeDataTest, AFaultAtAnyStepLeavesNothingTakenOrAllTakenAndTheNextPurgeFinishes) {
  const auto fill = [](ScratchUser& user) {
    for (const char* own : {"zanvel.log", "settings.json", "chats/index.json", "chats/one/a.json", "memory/core.md"}) {
      user.scratch.write("user/zh/" + std::string(own), own);
    }
    user.scratch.write("outside/file.txt", "mine");
    user.scratch.link("user/zh/chats/out", user.scratch / "outside");
    user.scratch.write("user/zh/theirs.txt", "theirs");
    return user.target(user.scratch / "user/zh");
  };
  int all_steps = 0;
  {
    ScratchUser user;
    ASSERT_TRUE(purge_data(fill(user), calls_failing_at(0, all_steps)));
  }
  // The purge folder, its mark and four moves, then the removals.
  constexpr int kMovingSteps = 6;
  ASSERT_GT(all_steps, kMovingSteps);
  for (int fail_at = 1; fail_at <= all_steps; ++fail_at) {
    ScratchUser user;
    const PurgeTarget target = fill(user);
    const auto before = tree_of(user.scratch.path());
    int steps = 0;
    const auto purged = purge_data(target, calls_failing_at(fail_at, steps));
    ASSERT_FALSE(purged) << "step " << fail_at;
    const std::string message = purged.error().display();
    EXPECT_THAT(message, HasSubstr("remove data dir: Input/output error")) << "step " << fail_at;
    if (fail_at <= kMovingSteps) {
      EXPECT_THAT(message, HasSubstr("; nothing was removed")) << "step " << fail_at;
      EXPECT_EQ(tree_of(user.scratch.path()), before) << "step " << fail_at;
    } else {
      // Taken out of use at once: only what is not Zanvel's and the purge folder stay beside each other.
      EXPECT_THAT(message, HasSubstr("; the rest of Zanvel's files is in " + (target.folder / ".zanvel-purge-1").string()))
          << "step " << fail_at;
      for (const auto& entry : fs::directory_iterator(target.folder)) {
        EXPECT_THAT((std::vector<std::string>{"theirs.txt", ".zanvel-purge-1"}),
                    ::testing::Contains(entry.path().filename().string()))
            << "step " << fail_at;
      }
    }
    EXPECT_EQ(util::read_whole_file(user.scratch / "outside/file.txt").value_or(""), "mine") << "step " << fail_at;
    EXPECT_EQ(util::read_whole_file(target.folder / "theirs.txt").value_or(""), "theirs") << "step " << fail_at;

    const auto finished = purge_data(target);
    ASSERT_TRUE(finished) << "step " << fail_at << ": " << finished.error().display();
    EXPECT_EQ(finished->outcome, PurgeOutcome::EntriesTaken) << "step " << fail_at;
    EXPECT_EQ(finished->kept, std::vector<std::string>{"theirs.txt"});
    EXPECT_EQ(tree_of(target.folder), (std::map<std::string, std::string>{{"theirs.txt", "theirs"}})) << "step " << fail_at;
    EXPECT_EQ(tree_of(user.scratch / "outside"), (std::map<std::string, std::string>{{"file.txt", "mine"}}));
  }
}

TEST(PurgeDataTest, ZanvelsOwnNames) {
  const std::pair<const char*, bool> cases[] = {
      {"settings.json", true},
      {"zanvel.log", true},
      {"chats", true},
      {"webview", true},
      {"activity.sqlite-wal", true},
      {"settings.json.bad-20260102T030405Z", true},
      {"index.json.bad-20260102T030405Z", false},
      {"skills.json.bad-20260102T030405Z-12", true},
      {"skills.json.bad-20260102T030405Z-", false},
      {"skills.json.bad-2026010T030405Z", false},
      {"skills.json.bad-20260102T030405", false},
      {".tmpAb12Z9", true},
      {".account-Ab12Z9.tmp", true},
      {".tmp", false},
      {".zanvel-purge-3", false},
      {"settings.json.old", false},
      {"Settings.json", false},
      {"notes.txt", false},
      {".git", false},
  };
  for (const auto& [name, own] : cases) EXPECT_EQ(is_zanvel_entry(name), own) << name;
  const std::pair<const char*, bool> purge_folders[] = {
      {".zanvel-purge-3", true}, {".zanvel-purge-120", true}, {".zanvel-purge-", false},
      {".zanvel-purge-x", false}, {".zanvel-purge-3x", false}, {"zanvel-purge-3", false},
  };
  for (const auto& [name, purge_folder] : purge_folders) EXPECT_EQ(is_purge_folder_name(name), purge_folder) << name;
}

}  // namespace
}  // namespace zanvel::installer
