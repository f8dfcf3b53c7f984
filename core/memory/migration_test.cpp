#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "core/memory/git_for_tests.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::repo {
namespace {

using testing::git;

void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

class LegacyMigrationTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryStore> open() { return open_memory_store(home_.path()); }
  std::string log() const { return git(home_ / "memory", "log --format=%s").output; }

  util::testing::ScratchDir home_;
};

TEST_F(LegacyMigrationTest, CoreLinesAreDistinctRedactedAndCut) {
  std::ofstream(home_ / "profile.md") << "- Prefers dark mode\r\n\n  Lives in Oslo  \n";
  std::ofstream(home_ / "core.md") << "- prefers DARK mode\nKey AKIAABCDEFGHIJKLMNOP\n" << std::string(2100, 'z');
  auto store = open();
  const std::string core = store::read_core(*store);
  EXPECT_TRUE(core.starts_with("- Prefers dark mode\nLives in Oslo\nKey [redacted]\nzzz")) << core;
  EXPECT_EQ(core.size(), 2000u);
  EXPECT_EQ(log(), "chore(memory): migrate legacy memory store\n");
  EXPECT_TRUE(util::testing::file_text(home_ / "core.md").starts_with("- prefers DARK mode"));  // left in place
}

TEST_F(LegacyMigrationTest, DatabaseRowsBecomeNotesAndTheNewestSummaries) {
  std::string sql =
      "CREATE TABLE memories (id INTEGER PRIMARY KEY, kind TEXT, text TEXT, created REAL);"
      "INSERT INTO memories (kind, text, created) VALUES (NULL, 'Drinks tea', 1000), ('person', 'Ada is a friend', 0),"
      "('fact', NULL, 5), ('fact', '', 5), ('fact', 'drinks TEA', 7), ('Hobby', 'Plays chess', 9);"
      "CREATE TABLE sessions (id INTEGER PRIMARY KEY, ended REAL, summary TEXT);";
  for (int i = 1; i <= 40; ++i) {
    sql += "INSERT INTO sessions (ended, summary) VALUES (" + std::to_string(1700000000 + i * 60) + ", '" +
           (i == 40 ? std::string("   ") : "Summary " + std::to_string(i)) + "');";
  }
  run_sql(home_ / "memory.sqlite", sql);
  auto store = open();
  const auto items = store::list_items(*store);
  ASSERT_EQ(items.size(), 3u);
  std::map<std::string, MemoryEntry> by_id;
  for (const auto& item : items) by_id[item.id] = item;
  EXPECT_EQ(by_id.at("notes/drinks-tea.md").kind, "fact");
  EXPECT_EQ(by_id.at("notes/drinks-tea.md").updated, 1000);
  EXPECT_GT(by_id.at("people/ada-is-a-friend.md").updated, 1.7e9);  // created 0: now
  EXPECT_EQ(by_id.at("notes/plays-chess.md").kind, "fact");
  const auto sessions = store::recent_sessions(*store, 100);
  ASSERT_EQ(sessions.size(), 29u);  // the 30 newest, one of them blank
  EXPECT_TRUE(sessions.front().ends_with("] Summary 39"));
  EXPECT_TRUE(sessions.back().ends_with("] Summary 11"));
  EXPECT_EQ(store::read_core(*store), "");
  EXPECT_EQ(log(), "chore(memory): migrate legacy memory store\n");
  EXPECT_EQ(git(home_ / "memory", "status --porcelain").output, "");
}

TEST_F(LegacyMigrationTest, BrokenOrPartialDatabasesMigrateWhatTheyCan) {
  run_sql(home_ / "memory.sqlite", "CREATE TABLE sessions (id INTEGER PRIMARY KEY, ended REAL, summary TEXT);"
                                   "INSERT INTO sessions (ended, summary) VALUES (NULL, 'Only a summary');");
  auto store = open();
  EXPECT_EQ(store::recent_sessions(*store, 5).size(), 1u);
  EXPECT_EQ(log(), "chore(memory): migrate legacy memory store\n");

  util::testing::ScratchDir other;
  std::ofstream(other / "memory.sqlite") << "not a database";
  auto plain = open_memory_store(other.path());
  EXPECT_TRUE(store::list_items(*plain).empty());
  EXPECT_EQ(git(other / "memory", "log --format=%s").output, "chore(memory): initialize memory repo\n");
  EXPECT_EQ(util::testing::file_text(other / "memory.sqlite"), "not a database");
}

}  // namespace
}  // namespace zanvel::memory::repo
