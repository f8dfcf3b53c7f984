#include "core/proactive/tools.h"

#include <gtest/gtest.h>

#include "core/proactive/brief_time.h"
#include "core/util/test_scratch.h"

namespace zanvel::proactive::tools {
namespace {

using Json = nlohmann::json;

class ProactiveToolsTest : public ::testing::Test {
 protected:
  ProactiveToolsTest() : store_(std::make_shared<ProactiveStore>(scratch_.path(), scratch_ / "proactive.json", london())) {}

  static time::Zone london() { return *time::zone_named("Europe/London"); }

  Json call(std::string_view name, const Json& args) {
    auto reply = tools::call(*store_, name, args, now_);
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Json());
  }
  static Json error(std::string_view text) { return Json{{"error", text}}; }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<ProactiveStore> store_;
  double now_ = 1772701200.5;  // 2026-03-05 09:00:00.5 in London
};

TEST_F(ProactiveToolsTest, SetReminderRefusesEveryWrongArgument) {
  struct Case {
    Json args;
    std::string_view message;
  } cases[] = {
      {{{"text", "   "}, {"in_minutes", 5}}, "Provide reminder text."},
      {{{"text", 5}, {"in_minutes", 5}}, "Provide reminder text."},
      {{{"text", "t"}, {"when", nullptr}, {"in_minutes", nullptr}}, "Provide either when or in_minutes, not both."},
      {{{"text", "t"}, {"when", "2026-03-05 10:00"}, {"in_minutes", 5}}, "Provide either when or in_minutes, not both."},
      {{{"text", "t"}, {"when", "2026-3-5 9:00"}}, "Use a valid local time in YYYY-MM-DD HH:mm format."},
      {{{"text", "t"}, {"when", "2026-03-29 01:30"}}, "Use a valid local time in YYYY-MM-DD HH:mm format."},
      {{{"text", "t"}, {"when", 5}}, "Use a valid local time in YYYY-MM-DD HH:mm format."},
      {{{"text", "t"}, {"when", "2026-03-05 09:00"}}, "The reminder time must be in the future."},
      {{{"text", "t"}, {"when", "2026-03-05 08:00"}}, "The reminder time must be in the future."},
      {{{"text", "t"}, {"in_minutes", 0}}, "Use positive whole minutes for in_minutes."},
      {{{"text", "t"}, {"in_minutes", -3}}, "Use positive whole minutes for in_minutes."},
      {{{"text", "t"}, {"in_minutes", 1.5}}, "Use positive whole minutes for in_minutes."},
      {{{"text", "t"}, {"in_minutes", "5"}}, "Use positive whole minutes for in_minutes."},
      {{{"text", "t"}, {"in_minutes", 5}, {"repeat", "Daily"}}, "Use none, daily, or weekly for repeat."},
      {{{"text", "t"}, {"in_minutes", 5}, {"repeat", "daily"}, {"every_minutes", 15}},
       "Use positive whole minutes for every_minutes without daily or weekly repeat."},
      {{{"text", "t"}, {"in_minutes", 5}, {"every_minutes", 0}},
       "Use positive whole minutes for every_minutes without daily or weekly repeat."},
      {{{"text", "t"}, {"in_minutes", 5}, {"prompt", "yes"}}, "Use true or false for prompt."},
  };
  for (const Case& c : cases) EXPECT_EQ(call("set_reminder", c.args), error(c.message)) << c.args;
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "proactive.json"));
}

TEST_F(ProactiveToolsTest, SetReminderStoresTheTrimmedTextAndListsByDueTime) {
  const Json first = call("set_reminder", {{"text", "  tea  "}, {"in_minutes", 30}, {"repeat", nullptr}, {"prompt", nullptr}});
  ASSERT_TRUE(first.contains("id")) << first;
  EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(first["when"], "2026-03-05 09:30");
  const Json second = call("set_reminder", {{"text", "walk"}, {"when", "2026-03-05 09:10"}, {"every_minutes", 15}});
  ASSERT_TRUE(second.contains("id")) << second;

  const auto stored = store_->reminders();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].text, "tea");
  EXPECT_EQ(stored[1].at, now_ + 1800);
  EXPECT_EQ(stored[1].repeat, "none");
  EXPECT_FALSE(stored[1].prompt);

  EXPECT_EQ(call("list_reminders", Json::object()),
            Json({{"reminders",
                   {{{"id", second["id"]}, {"text", "walk"}, {"when", "2026-03-05 09:10"}, {"repeat", "none"},
                     {"prompt", false}, {"every_minutes", 15}},
                    {{"id", first["id"]}, {"text", "tea"}, {"when", "2026-03-05 09:30"}, {"repeat", "none"},
                     {"prompt", false}}}}}));
}

TEST_F(ProactiveToolsTest, CancelMatchesExactlyOneByIdOrText) {
  call("set_reminder", {{"text", "tea"}, {"in_minutes", 5}});
  call("set_reminder", {{"text", "tea"}, {"in_minutes", 6}});
  const Json walk = call("set_reminder", {{"text", "walk"}, {"in_minutes", 7}});
  EXPECT_EQ(call("cancel_reminder", {{"id", "x"}, {"text", "walk"}}), error("Provide either a reminder id or its exact text."));
  EXPECT_EQ(call("cancel_reminder", Json::object()), error("Provide either a reminder id or its exact text."));
  EXPECT_EQ(call("cancel_reminder", {{"text", "tea"}}), error("Multiple reminders match; cancel by id."));
  EXPECT_EQ(call("cancel_reminder", {{"text", "Walk"}}), error("No matching reminder."));
  EXPECT_EQ(call("cancel_reminder", {{"text", " walk"}}), error("No matching reminder."));
  EXPECT_EQ(call("cancel_reminder", {{"text", "walk"}, {"id", 5}}), Json({{"cancelled", true}, {"id", walk["id"]}}));
  EXPECT_EQ(store_->reminders().size(), 2u);
}

TEST_F(ProactiveToolsTest, NudgeHistorySearchesNewestFirstInAnyCase) {
  StoreData data;
  data.history = {{1772701200, "nudge", "Call ÉMILE back"}, {1772701260, "reminder", "Reminder: tea"},
                  {1772701320, "morning", "Émile wrote twice"}};
  ASSERT_TRUE(store_->save(data));
  const Json all = call("nudge_history", {{"query", "  "}});
  ASSERT_EQ(all["history"].size(), 3u);
  EXPECT_EQ(all["history"][0], Json({{"at", "2026-03-05 09:02:00"}, {"kind", "morning"}, {"text", "Émile wrote twice"}}));
  const Json found = call("nudge_history", {{"query", " éMiLe "}});
  ASSERT_EQ(found["history"].size(), 2u);
  EXPECT_EQ(found["history"][1]["text"], "Call ÉMILE back");
}

TEST_F(ProactiveToolsTest, SetBriefsChangesOnlyWhatIsGivenAndStoresNothingOnAnError) {
  EXPECT_EQ(call("set_briefs", Json::object()),
            Json({{"morning", false}, {"morning_time", "08:45"}, {"evening", false}, {"evening_time", "16:45"}}));
  EXPECT_EQ(call("set_briefs", {{"morning", true}, {"morning_time", "07:30"}}),
            Json({{"morning", true}, {"morning_time", "07:30"}, {"evening", false}, {"evening_time", "16:45"}}));
  EXPECT_EQ(call("set_briefs", {{"morning", false}, {"morning_time", "7:30"}}), error(std::string(kMorningTimes)));
  EXPECT_EQ(call("set_briefs", {{"morning_time", "17:00"}}), error(std::string(kMorningTimes)));
  EXPECT_EQ(call("set_briefs", {{"evening_time", "24:00"}}), error(std::string(kBriefTimes)));
  EXPECT_EQ(call("set_briefs", {{"morning", false}, {"evening", "yes"}}), error("Use true or false for evening."));
  EXPECT_TRUE(store_->settings().morning_brief);
  EXPECT_EQ(store_->settings().morning_time, "07:30");
}

TEST_F(ProactiveToolsTest, OtherNamesGetNoReplyHereAndUnknownToolAtHome) {
  EXPECT_FALSE(tools::call(*store_, "set_alarm", Json::object(), now_));
  EXPECT_EQ(call_at_home(scratch_.path(), "set_alarm", Json::object()), error("Unknown tool set_alarm"));
}

}  // namespace
}  // namespace zanvel::proactive::tools
