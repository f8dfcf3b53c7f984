#include "core/chronicle/chronicle.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

#include "core/memory/git_for_tests.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chronicle {
namespace {

// Dates around the switch to summer time in Berlin (2026-03-29 has 23 hours).
constexpr double kSaturdayNoon = 1774695600;     // 2026-03-28 12:00 CET
constexpr double kSundayNight = 1774744200;      // 2026-03-29 01:30 CET
constexpr double kSundayNoon = 1774778400;       // 2026-03-29 12:00 CEST
constexpr double kMondayMorning = 1774854000;    // 2026-03-30 09:00 CEST
constexpr double kSaturday = 1774652400;         // day keys: local midnights
constexpr double kSunday = 1774738800;
constexpr double kMonday = 1774821600;
constexpr double kThursdayNoon = 1775124000;     // 2026-04-02 12:00 CEST

class ScriptedChronicle final : public ChronicleModel {
 public:
  explicit ScriptedChronicle(std::vector<nlohmann::json> replies) : replies_(std::move(replies)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(std::string model, std::string system,
                                                                              std::string user,
                                                                              std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    users.push_back(user);
    EXPECT_EQ(model, "gemini-3.5-flash-lite");
    EXPECT_EQ(system, system_text());
    co_return replies_.at(std::min(users.size() - 1, replies_.size() - 1));
  }
  std::vector<std::string> users;

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> replies_;
};

class ChronicleTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ::tzset();
  }
  void TearDown() override {
    RuntimeFixture::TearDown();
    ::tzset();
  }
  void snapshot(const std::string& content, double at) {
    capture::SnapshotSighting s;
    s.app = "Editor";
    s.title = content;
    s.content = content;
    s.fingerprint = capture::snapshot_fingerprint(s.app, s.title, s.url, s.domain, s.content);
    s.now = at;
    capture::store::record_snapshot(*store_, s);
  }
  std::expected<void, std::string> pass(ChronicleModel& model, double now, bool selftest = false) {
    return runtime::testing::run_bounded(*runtime_, summarize_days(*store_, model, now, selftest)).value();
  }
  std::vector<nlohmann::json> days() {
    return capture::store::query_rows(*store_, "SELECT period_key, summary_text, snapshot_ids, is_dirty FROM chronicle ORDER BY period_key");
  }
  std::string sqlite(const std::string& sql) {
    const std::string command = "sqlite3 '" + (home_ / "activity.sqlite").string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      ::pclose(pipe);
    }
    return out;
  }

  util::testing::ScopedEnv tz_{"TZ", "Europe/Berlin"};
  util::testing::ScratchDir home_;
  std::shared_ptr<capture::ActivityStore> store_ = capture::store::open(home_.path()).value();
};

TEST_F(ChronicleTest, EachFinishedDayAcrossTheClockChangeGetsOneCleanRow) {
  snapshot("budget sheet", kSaturdayNoon);
  snapshot("late mail", kSundayNight);
  snapshot("garden plan", kSundayNoon);
  snapshot("standup notes", kMondayMorning);
  snapshot("today's draft", kThursdayNoon - 60);
  ScriptedChronicle model({{{"summary", "  Worked on the budget.  "}}, {{"summary", "Mail and the garden."}},
                           {{"summary", "Standup."}}});
  ASSERT_TRUE(pass(model, kThursdayNoon));
  const auto rows = days();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (nlohmann::json{{"is_dirty", 0}, {"period_key", kSaturday}, {"snapshot_ids", "1"}, {"summary_text", "Worked on the budget."}}));
  EXPECT_EQ(rows[1]["period_key"], kSunday);
  EXPECT_EQ(rows[1]["snapshot_ids"], "2,3");  // 01:30 CET and 12:00 CEST are one day
  EXPECT_EQ(rows[2]["period_key"], kMonday);
  EXPECT_NE(model.users[1].find("\"content\":\"late mail\""), std::string::npos) << model.users[1];
  EXPECT_EQ(sqlite("PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(sqlite("INSERT INTO chronicle_fts(chronicle_fts) VALUES('integrity-check');"
                   "INSERT INTO snapshots_fts(snapshots_fts) VALUES('integrity-check');"), "");

  ASSERT_TRUE(pass(model, kThursdayNoon));  // clean days are not sent again
  EXPECT_EQ(model.users.size(), 3u);
}

TEST_F(ChronicleTest, SelftestModeWritesTodayDirtyAndAPassOverwritesIt) {
  snapshot("draft", kThursdayNoon - 60);
  ScriptedChronicle model({{{"summary", "First."}}, {{"summary", "Second."}}});
  ASSERT_TRUE(pass(model, kThursdayNoon, true));
  ASSERT_TRUE(pass(model, kThursdayNoon, true));
  const auto rows = days();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["is_dirty"], 1);
  EXPECT_EQ(rows[0]["summary_text"], "Second.");
  EXPECT_EQ(capture::store::query_rows(*store_, "SELECT rowid FROM chronicle_fts WHERE chronicle_fts MATCH 'second'").size(), 1u);
}

TEST_F(ChronicleTest, ADayWithoutUsableSummaryIsPassedOverAndLaterDaysStillGetTheirs) {
  snapshot("budget sheet", kSaturdayNoon);
  snapshot("garden plan", kSundayNoon);
  snapshot("standup notes", kMondayMorning);
  ScriptedChronicle model({{{"summary", "Saturday."}}, {{"summary", "   "}}, {{"summary", "Monday " + std::string(2000, 'x')}}});
  const auto done = pass(model, kThursdayNoon);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Chronicle model response had no summary");
  const auto rows = days();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["period_key"], kSaturday);
  EXPECT_EQ(rows[1]["period_key"], kMonday);
  EXPECT_EQ(rows[1]["summary_text"].get<std::string>().size(), 1800u);
}

TEST_F(ChronicleTest, ASecondJobReturnsAtOnceAndSecretsAreRedacted) {
  snapshot("keys", kSaturdayNoon);
  ScriptedChronicle model(std::vector<nlohmann::json>{{{"summary", "Pasted AKIAABCDEFGHIJKLMNOP into a form."}}});
  std::atomic<bool> running{true};
  EXPECT_FALSE(runtime::testing::run_bounded(*runtime_, run_chronicle_job(*store_, model, running, false)).value());
  EXPECT_TRUE(model.users.empty());
  running = false;
  EXPECT_TRUE(runtime::testing::run_bounded(*runtime_, run_pass(running, *store_, model)).value());
  EXPECT_FALSE(running);
  EXPECT_EQ(days()[0]["summary_text"], "Pasted [redacted] into a form.");
}

}  // namespace
}  // namespace zanvel::chronicle
