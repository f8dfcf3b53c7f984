#include "core/mcp/activity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/capture/store.h"
#include "core/chronicle/day_key.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::mcp::activity {
namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class ActivityQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }
  void snapshot(const std::string& title, const std::string& content, double at) {
    capture::SnapshotSighting s;
    s.app = "Browser";
    s.title = title;
    s.url = "https://example.org/" + title;
    s.domain = "example.org";
    s.content = content;
    s.fingerprint = capture::snapshot_fingerprint(s.app, s.title, s.url, s.domain, s.content);
    s.now = at;
    capture::store::record_snapshot(*store_, s);
  }
  void day_row(double key, const std::string& text, int dirty = 0) {
    store_->with_connection([&](sqlite3* db) {
      return db::execute(db, "INSERT INTO chronicle(level,period_key,summary_text,snapshot_ids,is_dirty) VALUES('day'," +
                                 std::to_string(key) + ",'" + text + "',''," + std::to_string(dirty) + ")");
    });
  }

  util::testing::ScopedEnv tz_{"TZ", "Europe/Berlin"};
  util::testing::ScratchDir home_;
  std::shared_ptr<capture::ActivityStore> store_ = capture::store::open(home_.path()).value();
  std::shared_ptr<memory::MemoryStore> memory_ = memory::repo::open_memory_store(home_.path());
};

TEST(ActivityParsers, TermsAndIdsTakeOnlyLettersAndDigits) {
  EXPECT_EQ(fts_terms("budget, Q3-report"), "\"budget\" AND \"q3\" AND \"report\"");
  EXPECT_EQ(fts_terms("\"*\" - !"), "");
  EXPECT_EQ(fts_terms(std::string(70, 'a')), "\"" + std::string(60, 'a') + "\"");
  EXPECT_EQ(parse_snapshot_ids("7,,x9,7"), (std::vector<std::int64_t>{7, 9, 7}));
  EXPECT_EQ(parse_snapshot_ids("#1 #2 3 4 5 6 7 8 9"), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(parse_snapshot_ids("99999999999999999999 5"), std::vector<std::int64_t>{5});
  EXPECT_EQ(parse_integer("+5"), 5);
  EXPECT_EQ(parse_integer("-5"), -5);
  EXPECT_FALSE(parse_integer("+-5"));
  EXPECT_FALSE(parse_integer("5x"));
}

TEST_F(ActivityQueriesTest, WithoutAStoreEveryQueryAnswersItsEmptyResult) {
  util::testing::ScratchDir empty;
  EXPECT_EQ(recent_snapshots(empty.path(), 30), (nlohmann::json{{"activity", nlohmann::json::array()}}));
  EXPECT_EQ(search_snapshots_fts(empty.path(), "x y", 30).dump(), R"({"snapshots":[],"summaries":[]})");
  EXPECT_EQ(read_chronicle_period(empty.path(), " Today ").dump(), R"({"period":"Today","summaries":[]})");
  EXPECT_EQ(read_snapshots(empty.path(), "1").dump(), R"({"snapshots":[]})");
  EXPECT_EQ(search_snapshots_fts(empty.path(), "...", 30).dump(), R"({"error":"Enter a word or phrase to search."})");
}

TEST_F(ActivityQueriesTest, SearchMatchesEveryTermWithinTheDaysAndCleanSummariesOnly) {
  const double now = now_seconds();
  snapshot("invoice", "Quarterly budget report for Q3", now - 3600);
  snapshot("old", "budget report from last year", now - 40 * 86400);
  snapshot("other", "budget only", now - 60);
  const auto today = chronicle::day_key(chronicle::local_day(now)).value();
  day_row(today - 86400 * 2, "Worked on the budget report");
  day_row(today - 86400, "budget report draft", 1);
  const auto found = search_snapshots_fts(home_.path(), "budget, report", 30);
  ASSERT_EQ(found["snapshots"].size(), 1u) << found.dump();
  EXPECT_EQ(found["snapshots"][0]["title"], "invoice");
  EXPECT_TRUE(found["snapshots"][0].contains("excerpt"));
  ASSERT_EQ(found["summaries"].size(), 1u);
  EXPECT_EQ(found["summaries"][0]["level"], "day");
  EXPECT_EQ(search_snapshots_fts(home_.path(), "budget report", 3650)["snapshots"].size(), 2u);
}

TEST_F(ActivityQueriesTest, RecentAndWholeSnapshotsReadTheirRows) {
  const double now = now_seconds();
  snapshot("a", "first page", now - 120);
  snapshot("b", "second page", now - 30);
  const auto recent = recent_snapshots(home_.path(), 1);
  ASSERT_EQ(recent["activity"].size(), 1u);
  EXPECT_EQ(recent["activity"][0]["title"], "b");
  EXPECT_EQ(recent["activity"][0]["focus"], "");
  EXPECT_EQ(recent_snapshots(home_.path(), -5), recent);  // clamped to one minute
  const auto both = recent_snapshots(home_.path(), 100000)["activity"];
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["title"], "a");  // oldest first
  const auto whole = read_snapshots(home_.path(), "2,,x1,2");
  EXPECT_EQ(whole["snapshots"].size(), 2u);
  EXPECT_EQ(read_snapshots(home_.path(), "none")["error"], "Pass snapshot ids from a search, for example 12,15.");
}

TEST_F(ActivityQueriesTest, SnapshotsSeenAtOneTimeComeInTheOrderTheyWereTaken) {
  const double at = now_seconds() - 10;
  for (const char* title : {"a", "b", "c", "d"}) snapshot(title, std::string("page ") + title, at);
  const auto seen = recent_snapshots(home_.path(), 5)["activity"];
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i]["id"], i + 1) << seen.dump();
}

TEST_F(ActivityQueriesTest, PeriodsNameHalfOpenRangesOfLocalDays) {
  const auto feb3 = chronicle::day_key(std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(2), std::chrono::day(3)}).value();
  day_row(feb3, "Tuesday");
  day_row(feb3 + 86400, "Wednesday");
  const auto day = read_chronicle_period(home_.path(), "2026-02-03");
  ASSERT_EQ(day["summaries"].size(), 1u);
  EXPECT_EQ(day["summaries"][0]["summary_text"], "Tuesday");
  for (const char* bad : {"2026-02-30", "2026-2-03", "this  week", "soon"}) {
    EXPECT_EQ(read_chronicle_period(home_.path(), bad)["error"],
              "Use today, yesterday, this week, last week, this month, last month, or YYYY-MM-DD.")
        << bad;
  }
  const auto today = chronicle::day_key(chronicle::local_day(now_seconds())).value();
  day_row(today, "Row of today");
  EXPECT_EQ(read_chronicle_period(home_.path(), "TODAY")["summaries"].size(), 1u);
  EXPECT_EQ(read_chronicle_period(home_.path(), "This Week")["summaries"].size(), 1u);
  EXPECT_EQ(read_chronicle_period(home_.path(), "yesterday")["summaries"].size(), 0u);
}

TEST_F(ActivityQueriesTest, TheRouterPicksTheScope) {
  memory::store::remember(*memory_, "fact", "Keeps the budget in a spreadsheet", std::nullopt, false);
  snapshot("sheet", "budget spreadsheet open", now_seconds() - 60);
  const auto all = run_activity_tool(home_.path(), *memory_, " budget ", "snapshots", 30);
  EXPECT_EQ(all["memories"].size(), 1u);
  EXPECT_EQ(all["snapshots"].size(), 1u);
  EXPECT_TRUE(all.contains("summaries"));
  const auto starred = run_activity_tool(home_.path(), *memory_, "*", "all", 30);
  EXPECT_TRUE(starred.contains("activity"));
  EXPECT_EQ(run_activity_tool(home_.path(), *memory_, "!!", "all", 30).size(), 1u);  // memories only
  EXPECT_EQ(run_activity_tool(home_.path(), *memory_, "!!", "activity", 30)["error"], "Enter a word or phrase to search.");
  EXPECT_TRUE(run_activity_tool(home_.path(), *memory_, "x", " Memory ", 30).contains("memories"));
  EXPECT_EQ(run_activity_tool(home_.path(), *memory_, "letters", "recent", 30)["activity"].size(), 1u);
  EXPECT_TRUE(run_activity_tool(home_.path(), *memory_, "", "summary", 30).contains("period"));
}

}  // namespace
}  // namespace zanvel::mcp::activity
