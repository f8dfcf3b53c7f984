#include "app/dashboard/reminders_page.h"

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/proactive/brief_time.h"
#include "core/proactive/store.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class RemindersPageTest : public DashboardFixture {
 protected:
  void add(const proactive::Reminder& reminder) {
    ASSERT_TRUE(dash_->proactive->change([&](proactive::StoreData& data) {
      data.reminders.push_back(reminder);
      return true;
    }));
  }
  util::testing::ScopedEnv zone_{"TZ", "UTC"};
};

TEST_F(RemindersPageTest, FreshHomeRecord) {
  EXPECT_EQ(record("dashboard_reminders_get"),
            Json::parse(R"({"reminders":[],"morningBrief":false,"morningTime":"08:45","eveningWrap":false,)"
                        R"("eveningTime":"16:45","nudges":true,"history":[]})"));
}

TEST_F(RemindersPageTest, RemindersSoonestFirstAndCancelledOnce) {
  add({"b", "later", 2000, "daily", 30, true});
  add({"a", "sooner", 1000, "none", std::nullopt, false});
  Json reminders = record("dashboard_reminders_get")["reminders"];
  ASSERT_EQ(reminders.size(), 2u);
  EXPECT_EQ(reminders[0], Json::parse(R"({"id":"a","text":"sooner","at":1000.0,"repeat":"none","everyMinutes":null,"prompt":false})"));
  EXPECT_EQ(reminders[1]["everyMinutes"], 30);
  EXPECT_EQ(record("dashboard_reminders_cancel", {{"id", "a"}})["reminders"].size(), 1u);
  EXPECT_EQ(record("dashboard_reminders_cancel", {{"id", "a"}})["reminders"].size(), 1u);
}

TEST_F(RemindersPageTest, HistoryNewestFifteenInLocalTime) {
  ASSERT_TRUE(dash_->proactive->change([](proactive::StoreData& data) {
    for (int i = 0; i < 20; ++i) data.history.push_back({1772701620.0 + i * 86400.0, "nudge", "n" + std::to_string(i)});
    return true;
  }));
  Json history = record("dashboard_reminders_get")["history"];
  ASSERT_EQ(history.size(), 15u);
  EXPECT_EQ(history[0]["text"], "n19");
  // 1772701620 is 2026-03-05 09:07 UTC; the newest is 19 days later.
  EXPECT_EQ(history[0]["at"], "Mar 24, 09:07");
  EXPECT_EQ(history[0]["id"], "0-Mar 24, 09:07-nudge");
  EXPECT_EQ(history[14]["at"], "Mar 10, 09:07");
  EXPECT_EQ(keys_of(history[0]), (std::vector<std::string>{"id", "at", "kind", "text"}));
}

TEST_F(RemindersPageTest, SettingsUpdates) {
  struct Case {
    Json payload;
    std::string morning_time;
    bool nudges;
  };
  for (const Case& c : {Case{{{"nudges", false}}, "08:45", false}, Case{{{"morningTime", " 07:30 "}}, "07:30", false},
                        Case{{{"nudges", true}, {"morningBrief", true}}, "07:30", true}, Case{Json::object(), "07:30", true},
                        Case{{{"morningTime", "11:59"}}, "11:59", true}}) {
    Json view = record("dashboard_reminders_update", {{"payload", c.payload}});
    EXPECT_EQ(view["morningTime"], c.morning_time) << c.payload;
    EXPECT_EQ(view["nudges"], c.nudges) << c.payload;
    EXPECT_EQ(view["eveningTime"], "16:45") << c.payload;
  }
  EXPECT_FALSE(call("dashboard_reminders_update", {{"payload", {{"nudges", "off"}}}}));
}

// A time the brief cannot meet is refused with the reason the page shows, and nothing of the
// update is saved: a morning brief after noon would never run.
TEST_F(RemindersPageTest, ATimeTheBriefDoesNotTakeIsRefusedWithItsReason) {
  struct Case {
    Json payload;
    std::string_view reason;
  };
  for (const Case& c : {Case{{{"morningTime", "17:00"}, {"nudges", false}}, proactive::kMorningTimes},
                        Case{{{"morningTime", "12:00"}}, proactive::kMorningTimes},
                        Case{{{"morningTime", "7:30"}}, proactive::kMorningTimes},
                        Case{{{"morningTime", "07:60"}}, proactive::kMorningTimes},
                        Case{{{"eveningTime", "24:00"}}, proactive::kBriefTimes},
                        Case{{{"eveningTime", "07-30"}}, proactive::kBriefTimes}}) {
    const auto reply = call("dashboard_reminders_update", {{"payload", c.payload}});
    ASSERT_FALSE(reply) << c.payload;
    EXPECT_EQ(reply.error(), c.reason) << c.payload;
  }
  Json view = record("dashboard_reminders_get");
  EXPECT_EQ(view["morningTime"], "08:45");
  EXPECT_EQ(view["eveningTime"], "16:45");
  EXPECT_EQ(view["nudges"], true);
  EXPECT_EQ(record("dashboard_reminders_update", {{"payload", {{"eveningTime", "17:00"}}}})["eveningTime"], "17:00");
}

TEST_F(RemindersPageTest, AnUpdateKeepsAChangeMadeMeanwhile) {
  record("dashboard_reminders_get");
  // Another writer of the same file changes it after the page read it.
  proactive::ProactiveStore other(home_.path(), home_ / "proactive.json");
  ASSERT_TRUE(other.change([](proactive::StoreData& data) {
    data.reminders.push_back({"tool", "from a tool", 5000, "none", std::nullopt, false});
    data.settings.evening_time = "18:00";
    return true;
  }));
  Json view = record("dashboard_reminders_update", {{"payload", {{"nudges", false}}}});
  EXPECT_EQ(view["eveningTime"], "18:00");
  ASSERT_EQ(view["reminders"].size(), 1u);
  EXPECT_EQ(view["reminders"][0]["id"], "tool");
}

}  // namespace
}  // namespace zanvel::dashboard
