#include "core/memory/store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "core/files/unicode_text.h"
#include "core/memory/git_for_tests.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory {
namespace {

using testing::git;

class MemoryStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return home_ / "memory"; }
  std::string log() const { return git(root(), "log --format=%s").output; }
  std::string core() const { return read_text(root() / "core.md").value().value_or("<missing>"); }

  util::testing::ScratchDir home_;
  std::shared_ptr<MemoryStore> store_ = repo::open_memory_store(home_.path());
};

TEST_F(MemoryStoreTest, OpeningAnEmptyHomeSetsUpTheFolderAndOneCommit) {
  for (const char* folder : {"notes", "people", "sessions", "inbox"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root() / folder)) << folder;
  }
  EXPECT_EQ(std::filesystem::status(root()).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(core(), "");
  EXPECT_EQ(util::testing::file_text(root() / ".gitignore"), ".dream-state.json\n");
  EXPECT_FALSE(std::filesystem::exists(root() / "ARCHIVE.md"));
  EXPECT_NE(util::testing::file_text(root() / ".git/config").find("[user]\n\tname = Zanvel\n\temail = zanvel@localhost\n"),
            std::string::npos);
  EXPECT_EQ(log(), "chore(memory): initialize memory repo\n");
  EXPECT_EQ(git(root(), "symbolic-ref HEAD").output, "refs/heads/main\n");
  EXPECT_EQ(git(root(), "log --format='%an <%ae>'").output, "Zanvel <zanvel@localhost>\n");
  EXPECT_EQ(git(root(), "status --porcelain").output, "");
  EXPECT_EQ(git(root(), "fsck --strict").status, 0);
}

TEST_F(MemoryStoreTest, OpeningAgainIsTheSameStoreAndCommitsNothing) {
  std::ofstream(root() / ".gitignore") << "custom\n";
  EXPECT_EQ(repo::open_memory_store(home_.path()), store_);
  EXPECT_EQ(log(), "chore(memory): initialize memory repo\n");
  EXPECT_EQ(util::testing::file_text(root() / ".gitignore"), "custom\n");
  std::filesystem::remove(root() / "core.md");
  repo::open_memory_store(home_.path());
  EXPECT_EQ(core(), "");
  EXPECT_EQ(log(), "chore(memory): initialize memory repo\nchore(memory): initialize memory repo\n");
}

TEST_F(MemoryStoreTest, CoreFactsAreWholeLinesIgnoringCaseAndTheBullet) {
  EXPECT_TRUE(store::remember(*store_, " CoRe ", "Prefers dark mode", std::nullopt, false));
  EXPECT_EQ(core(), "- Prefers dark mode");
  EXPECT_FALSE(store::remember(*store_, "core", "prefers DARK mode", std::nullopt, false));
  EXPECT_FALSE(store::remember(*store_, "core", "- Prefers dark mode", std::nullopt, false));
  // A shorter fact inside a longer line is a new fact.
  EXPECT_TRUE(store::remember(*store_, "core", "Prefers dark", std::nullopt, false));
  EXPECT_EQ(core(), "- Prefers dark mode\n- Prefers dark");
  EXPECT_EQ(log(), "chore(memory): update core.md\nchore(memory): update core.md\nchore(memory): initialize memory repo\n");
}

TEST_F(MemoryStoreTest, ACoreFactThatNoLongerFitsGoesToTheInbox) {
  store::save_core(*store_, "- " + std::string(1990, 'x'));
  EXPECT_TRUE(store::remember(*store_, "core", "Works from Oslo on Fridays", std::nullopt, false));
  EXPECT_EQ(files::count_chars(core()), 1992u);
  const auto items = store::list_items(*store_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "inbox/works-from-oslo-on-fridays.md");
  EXPECT_EQ(items[0].kind, "fact");
}

TEST_F(MemoryStoreTest, NotesAreRememberedOnceAndListedNewestFirst) {
  EXPECT_TRUE(store::remember(*store_, "fact", "Drinks tea while coding", "Tea", false));
  EXPECT_TRUE(store::remember(*store_, "Hobby", "Plays chess on Sundays", std::nullopt, false));
  EXPECT_FALSE(store::remember(*store_, "fact", "drinks TEA while coding", "Tea again", false));
  EXPECT_TRUE(store::remember(*store_, "person", "Ada is the user's sister", "Ada", false));
  const auto items = store::list_items(*store_);
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_TRUE(items[i - 1].updated > items[i].updated ||
                (items[i - 1].updated == items[i].updated && items[i - 1].id < items[i].id));
  }
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.id == "people/ada.md"; }), 1);
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.kind == "fact"; }), 2);
  EXPECT_NE(log().find("feat(memory): remember Tea\n"), std::string::npos);
  EXPECT_EQ(git(root(), "status --porcelain").output, "");
}

TEST_F(MemoryStoreTest, EqualTimesAreListedById) {
  for (const char* name : {"b.md", "a.md", "c.md"}) {
    std::ofstream(root() / "notes" / name) << "---\nupdated: 7\n---\n" << name;
  }
  const auto items = store::list_items(*store_);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "notes/a.md");
  EXPECT_EQ(items[2].id, "notes/c.md");
}

TEST_F(MemoryStoreTest, SaveCoreCutsRedactsAndCommitsOnlyChanges) {
  const std::string long_text = std::string(2100, 'y');
  store::save_core(*store_, long_text);
  store::save_core(*store_, long_text);
  EXPECT_EQ(core(), std::string(2000, 'y'));
  EXPECT_EQ(log(), "chore(memory): update core.md\nchore(memory): initialize memory repo\n");
  store::save_core(*store_, std::string("key AKIAABCDEFGHIJKLMNOP\0!", 26));
  EXPECT_EQ(core(), "key [redacted]!");
  EXPECT_EQ(store::read_core(*store_), "key [redacted]!");
}

// Another process edits core.md in place with text of the same length, which keeps its inode
// and size; with `age` the file's times are then set that far back.
void edit_in_place(const std::filesystem::path& core, const std::string& text, std::chrono::seconds age) {
  std::fstream(core, std::ios::in | std::ios::out | std::ios::binary) << text;
  if (age.count() == 0) return;
  const timespec then{::time(nullptr) - age.count(), 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, core.c_str(), times, 0), 0);
}

TEST_F(MemoryStoreTest, CoreReadsSeeEveryChangeByAnotherProcess) {
  const auto core_file = root() / "core.md";
  store::save_core(*store_, "- likes tea");
  EXPECT_EQ(store::read_core(*store_), "- likes tea");
  // Within the same clock tick as the read before it: still seen.
  edit_in_place(core_file, "- likes tee", std::chrono::seconds(0));
  EXPECT_EQ(store::read_core(*store_), "- likes tee");
  // Read while old, then changed in place: the change moves the file's times.
  edit_in_place(core_file, "- likes toe", std::chrono::seconds(3600));
  EXPECT_EQ(store::read_core(*store_), "- likes toe");
  EXPECT_EQ(store::read_core(*store_), "- likes toe");
  edit_in_place(core_file, "- likes tie", std::chrono::seconds(0));
  EXPECT_EQ(store::read_core(*store_), "- likes tie");
  // Replaced by a new file, then removed.
  ASSERT_TRUE(store::write_file_atomic(core_file, "- likes coffee").has_value());
  EXPECT_EQ(store::read_core(*store_), "- likes coffee");
  std::filesystem::remove(core_file);
  EXPECT_EQ(store::read_core(*store_), "");
}

TEST_F(MemoryStoreTest, ACoreFileThatDoesNotReadIsKeptAsideBeforeANewOne) {
  std::ofstream(root() / "core.md") << "- Caf\xe9 owner";
  EXPECT_EQ(store::read_core(*store_), "");
  EXPECT_TRUE(store::remember(*store_, "core", "Likes tea", std::nullopt, false));
  EXPECT_EQ(core(), "- Likes tea");
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root())) {
    if (entry.path().filename().string().starts_with("core.md.bad-")) {
      ++kept;
      EXPECT_EQ(util::testing::file_text(entry.path()), "- Caf\xe9 owner");
    }
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(MemoryStoreTest, AnotherWritersNoteIsSeenAfterTheFolderChanges) {
  EXPECT_TRUE(store::list_items(*store_).empty());
  std::ofstream(root() / "inbox" / "outside.md") << "Written by another process";
  const auto items = store::list_items(*store_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "inbox/outside.md");
}

}  // namespace
}  // namespace zanvel::memory
