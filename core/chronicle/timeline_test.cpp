#include "core/chronicle/timeline.h"

#include <gtest/gtest.h>

#include "core/capture/store.h"
#include "core/util/test_scratch.h"

namespace zanvel::chronicle {
namespace {

class TimelineRowsTest : public ::testing::Test {
 protected:
  void snapshot(const std::string& app, const std::string& title, const std::string& content, double at) {
    capture::SnapshotSighting s;
    s.app = app;
    s.title = title;
    s.content = content;
    s.fingerprint = capture::snapshot_fingerprint(s.app, s.title, s.url, s.domain, s.content);
    s.now = at;
    capture::store::record_snapshot(*store_, s);
  }
  std::vector<nlohmann::json> rows(std::string_view sql) { return capture::store::query_rows(*store_, sql); }

  util::testing::ScratchDir home_;
  std::shared_ptr<capture::ActivityStore> store_ = capture::store::open(home_.path()).value();
};

TEST_F(TimelineRowsTest, ChronicleRowsOfTheStoreBecomeDayEntries) {
  ASSERT_FALSE(rows("INSERT INTO chronicle(level,period_key,summary_text,snapshot_ids,is_dirty) VALUES"
                    "('day',1774652400,'Budget work.','1',0),('day',1774738800.5,'Half key.','2',1),"
                    "('day',1774821600,'','3',0)")
                   .size());
  const auto days = read_day_row(rows("SELECT level, period_key, summary_text FROM chronicle ORDER BY period_key"));
  ASSERT_EQ(days.size(), 2u);  // the empty summary gives no entry
  EXPECT_EQ(days[0], (TimelineDay{"day-1774652400", "day", "Budget work.", 1774652400}));
  EXPECT_EQ(days[1], (TimelineDay{"day-1774738800.5", "day", "Half key.", 1774738800.5}));
}

TEST(TimelineDayRows, TakeOnlyRowsThatFit) {
  const struct {
    const char* name;
    nlohmann::json row;
    std::optional<TimelineDay> want;
  } cases[] = {
      {"integer key", {{"level", "day"}, {"period_key", 86400}, {"summary_text", "s"}}, TimelineDay{"day-86400", "day", "s", 86400}},
      {"no level", {{"period_key", 1.25}, {"summary_text", "s"}}, TimelineDay{"day-1.25", "day", "s", 1.25}},
      {"level not text", {{"level", 7}, {"period_key", 0}, {"summary_text", "s"}}, TimelineDay{"day-0", "day", "s", 0}},
      {"other level", {{"level", "week"}, {"period_key", 10}, {"summary_text", "s"}}, TimelineDay{"week-10", "week", "s", 10}},
      {"no summary", {{"period_key", 10}}, std::nullopt},
      {"empty summary", {{"period_key", 10}, {"summary_text", ""}}, std::nullopt},
      {"summary not text", {{"period_key", 10}, {"summary_text", 3}}, std::nullopt},
      {"key as text", {{"period_key", "10"}, {"summary_text", "s"}}, std::nullopt},
      {"no key", {{"summary_text", "s"}}, std::nullopt},
      {"not an object", nlohmann::json::array({1}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_day_row({c.row});
    if (!c.want) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], *c.want) << c.name;
  }
}

TEST_F(TimelineRowsTest, SnapshotRowsOfTheStoreBecomeSnapshotEntriesInOrder) {
  snapshot("  Editor ", " plan.md ", "\n   \n  First real line  \nsecond", 1000.5);
  snapshot("Browser", "", "", 2000);
  const auto got = read_snapshot_row(rows(
      "SELECT snapshot_id AS id, app, window_title AS title, content, last_seen_at, captured_at FROM snapshots "
      "ORDER BY last_seen_at"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (TimelineSnapshot{1, "Editor", "plan.md", "First real line", 1000.5}));
  EXPECT_EQ(got[1], (TimelineSnapshot{2, "Browser", "", "", 2000}));
}

TEST(TimelineSnapshotRows, TakeOnlyRowsThatFit) {
  const struct {
    const char* name;
    nlohmann::json row;
    std::optional<TimelineSnapshot> want;
  } cases[] = {
      {"captured_at when last_seen_at is missing", {{"id", 3}, {"captured_at", 5.5}}, TimelineSnapshot{3, "", "", "", 5.5}},
      {"last_seen_at first", {{"id", 3}, {"captured_at", 5}, {"last_seen_at", 9}}, TimelineSnapshot{3, "", "", "", 9}},
      {"no time", {{"id", 0}, {"last_seen_at", "9"}}, TimelineSnapshot{0, "", "", "", 0}},
      {"blank content", {{"id", 4}, {"content", " \n\t\n "}}, TimelineSnapshot{4, "", "", "", 0}},
      {"texts not strings", {{"id", 4}, {"app", 1}, {"title", nullptr}, {"content", 2}}, TimelineSnapshot{4, "", "", "", 0}},
      {"negative id", {{"id", -1}}, std::nullopt},
      {"missing id", {{"app", "Editor"}}, std::nullopt},
      {"real id", {{"id", 1.5}}, std::nullopt},
      {"id as text", {{"id", "1"}}, std::nullopt},
      {"id beyond 64 bits signed", {{"id", std::uint64_t{1} << 63}}, std::nullopt},
      {"not an object", "row", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_snapshot_row({c.row});
    if (!c.want) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], *c.want) << c.name;
  }
}

}  // namespace
}  // namespace zanvel::chronicle
