#include <gtest/gtest.h>

#include <fstream>

#include "core/memory/git_for_tests.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::repo {
namespace {

using testing::git;

class MemoryHistoryTest : public ::testing::Test {
 protected:
  void put(const std::string& relative, const std::string& text = "x") {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  std::string tree() const { return git(root_, "ls-tree -r --name-only HEAD").output; }

  util::testing::ScratchDir home_;
  std::shared_ptr<MemoryStore> store_ = open_memory_store(home_.path());
  std::filesystem::path root_ = home_ / "memory";
};

TEST_F(MemoryHistoryTest, NothingChangedMakesNoCommit) {
  const std::string head = git(root_, "rev-parse HEAD").output;
  auto committed = commit_folder(root_, "chore(memory): again");
  ASSERT_TRUE(committed) << committed.error().message();
  EXPECT_FALSE(*committed);
  EXPECT_EQ(git(root_, "rev-parse HEAD").output, head);
}

TEST_F(MemoryHistoryTest, TemporaryFilesStateAndNestedRepositoriesAreSkippedAtAnyDepth) {
  for (const char* name : {"notes/a.md", "notes/x.TMP", "notes/a.md.tmp", "core.md.tmp", ".dream-state.json",
                           "notes/.dream-state.json", "notes/deep/.git/HEAD", "notes/deep/kept.md", "inbox/.tmp"}) {
    put(name);
  }
  std::filesystem::create_symlink(root_ / "notes/a.md", root_ / "notes/link.md");
  std::filesystem::create_directories(root_ / "people/empty/inner");
  ASSERT_TRUE(commit_folder(root_, "chore(memory): test").value());
  EXPECT_EQ(tree(), ".gitignore\ncore.md\ninbox/.tmp\nnotes/a.md\nnotes/deep/kept.md\n");
  EXPECT_EQ(git(root_, "fsck --strict").status, 0);
  EXPECT_EQ(git(root_, "diff --cached --quiet").status, 0);  // the index matches the commit
}

TEST_F(MemoryHistoryTest, RecentCommitsAreNewestFirstWithShortIdsAndDates) {
  put("notes/a.md");
  commit_all(*store_, "feat(memory): remember A\n\nmore lines");
  const auto commits = recent_commits(*store_, 8);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].message, "feat(memory): remember A");
  EXPECT_EQ(commits[1].message, "chore(memory): initialize memory repo");
  EXPECT_EQ(commits[0].id, git(root_, "rev-parse --short=7 HEAD").output.substr(0, 7));
  EXPECT_EQ(commits[0].date, git(root_, "log -1 --format=%ad --date=short").output.substr(0, 10));
  EXPECT_EQ(recent_commits(*store_, 1).size(), 1u);
  EXPECT_EQ(git(root_, "log --format=%B -1").output, "feat(memory): remember A\n\nmore lines\n");
}

TEST(MemoryHistory, AFolderWithoutRepositoryFailsAndReadsNoHistory) {
  util::testing::ScratchDir dir;
  auto committed = commit_folder(dir.path(), "x");
  ASSERT_FALSE(committed);
  EXPECT_TRUE(committed.error().message().starts_with("git error: ")) << committed.error().message();
  MemoryStore store(dir.path());
  EXPECT_TRUE(recent_commits(store, 8).empty());
}

}  // namespace
}  // namespace zanvel::memory::repo
