#include "core/capture/store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/mcp/db.h"
#include "core/util/test_scratch.h"

namespace zanvel::capture {
namespace {

SnapshotSighting sighting(std::string content, double now, std::string title = "notes.txt") {
  SnapshotSighting s;
  s.app = "Editor";
  s.title = std::move(title);
  s.content = std::move(content);
  s.fingerprint = snapshot_fingerprint(s.app, s.title, s.url, s.domain, s.content);
  s.now = now;
  return s;
}

class ActivityStoreTest : public ::testing::Test {
 protected:
  std::vector<nlohmann::json> rows() {
    return store::query_rows(*store_, "SELECT snapshot_id, content, last_seen_at, duration_s, sighting_count FROM snapshots ORDER BY snapshot_id");
  }
  util::testing::ScratchDir home_;
  std::shared_ptr<ActivityStore> store_ = store::open(home_.path()).value();
};

TEST_F(ActivityStoreTest, OpenCreatesAnOwnerOnlyFileWithTheWholeSchema) {
  struct stat info {};
  ASSERT_EQ(::stat((home_ / "activity.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto names = store::query_rows(*store_, "SELECT name FROM sqlite_master WHERE type IN ('table','trigger') ORDER BY name");
  std::vector<std::string> got;
  for (const auto& row : names) got.push_back(row["name"]);
  for (const char* name : {"chronicle", "chronicle_fts", "chronicle_insert", "chronicle_update", "snapshot_insert",
                           "snapshot_update", "snapshots", "snapshots_fts"}) {
    EXPECT_NE(std::find(got.begin(), got.end(), name), got.end()) << name;
  }
  EXPECT_EQ(store::query_rows(*store_, "SELECT focused_role, focused_name FROM snapshots").size(), 0u);
  EXPECT_TRUE(store::open(home_.path()));  // again: nothing changes
}

TEST_F(ActivityStoreTest, AnOlderFileGainsTheFocusColumns) {
  util::testing::ScratchDir old;
  auto db = mcp::db::open_with_flags(old / "activity.sqlite", 0x6).value();
  ASSERT_TRUE(mcp::db::execute(db.get(), "CREATE TABLE snapshots (snapshot_id INTEGER PRIMARY KEY, content TEXT NOT NULL, app TEXT NOT NULL, "
                                         "window_title TEXT NOT NULL, url TEXT NOT NULL, domain TEXT NOT NULL, captured_at REAL NOT NULL, "
                                         "last_seen_at REAL NOT NULL, duration_s REAL NOT NULL DEFAULT 0, sighting_count INTEGER NOT NULL "
                                         "DEFAULT 1, fingerprint TEXT NOT NULL);"
                                         "INSERT INTO snapshots (content, app, window_title, url, domain, captured_at, last_seen_at, fingerprint) "
                                         "VALUES ('x', 'a', 't', '', '', 1, 1, 'f');"));
  db.reset();
  auto opened = store::open(old.path()).value();
  EXPECT_EQ(store::query_rows(*opened, "SELECT focused_role, focused_name FROM snapshots")[0],
            (nlohmann::json{{"focused_name", ""}, {"focused_role", ""}}));
}

TEST_F(ActivityStoreTest, SightingsMergeWithinTheWindowAndStartNewRowsOutsideIt) {
  auto first = sighting("hello", 1000);
  store::record_snapshot(*store_, first);
  auto again = sighting("hello", 1006);
  again.identical = again.continuation = true;
  again.previous_at = 1000;
  store::record_snapshot(*store_, again);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["duration_s"], 6.0);
  EXPECT_EQ(rows()[0]["sighting_count"], 2);
  auto changed = sighting("hello world", 1010);
  changed.continuation = true;
  store::record_snapshot(*store_, changed);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["content"], "hello world");
  EXPECT_EQ(rows()[0]["duration_s"], 6.0);
  store::record_snapshot(*store_, sighting("hello world", 1400));  // more than 300 s later
  store::record_snapshot(*store_, sighting("hello world", 1401, "other.txt"));
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(store::query_rows(*store_, "SELECT rowid FROM snapshots_fts WHERE snapshots_fts MATCH 'world'").size(), 3u);
  EXPECT_TRUE(store::query_rows(*store_, "SELECT ?1").empty());
}

TEST(SnapshotFingerprint, IsTheSha256OfTheCompactArray) {
  // printf '["Editor","notes.txt","","","hello"]' | sha256sum
  EXPECT_EQ(snapshot_fingerprint("Editor", "notes.txt", "", "", "hello"),
            "9088c587d303fbdd6172a1cdcee8efa037681da23ae40d3a98a23057eb8705d9");
}

}  // namespace
}  // namespace zanvel::capture
