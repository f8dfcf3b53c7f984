#include "core/proactive/scheduler.h"

#include <gtest/gtest.h>

#include "core/proactive/messages.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::proactive::scheduler {
namespace {

using Json = nlohmann::json;

struct Lines final : ProactiveSink {
  void deliver(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Answers with `reply` (or fails when it is null) and keeps the user texts it was sent.
struct ScriptedModel final : ProactiveModel {
  boost::asio::awaitable<std::expected<Json, std::string>> generate(ModelRequest request) override {
    users.push_back(request.user);
    if (reply.is_null()) co_return std::unexpected(std::string("down"));
    co_return reply;
  }
  Json reply = Json{{"message", "Answer"}};
  std::vector<std::string> users;
};

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() { store_->set_model(sink_, model_); }

  static time::Zone zone() { return *time::zone_named("America/New_York"); }
  static double at(std::string_view wall) { return static_cast<double>(*time::parse_local_time(wall, zone())); }

  std::vector<std::string> tick_at(std::string_view wall) {
    const std::size_t before = sink_->lines.size();
    EXPECT_TRUE(runtime::testing::run_bounded(*runtime_, tick(store_, at(wall))));
    return {sink_->lines.begin() + static_cast<std::ptrdiff_t>(before), sink_->lines.end()};
  }
  void add(Reminder reminder) {
    ASSERT_TRUE(store_->change([&](StoreData& data) {
      data.reminders.push_back(reminder);
      return true;
    }));
  }
  std::string due_of(const std::string& id) {
    for (const Reminder& r : store_->reminders()) {
      if (r.id == id) return time::format_local(r.at, "%Y-%m-%d %H:%M", zone());
    }
    return "gone";
  }

  std::unique_ptr<runtime::Runtime> runtime_ = runtime::Runtime::create({.workers = 1, .blocking_threads = 1}).value();
  util::testing::ScratchDir scratch_;
  std::shared_ptr<ProactiveStore> store_ =
      std::make_shared<ProactiveStore>(scratch_.path(), scratch_ / "proactive.json", zone());
  std::shared_ptr<Lines> sink_ = std::make_shared<Lines>();
  std::shared_ptr<ScriptedModel> model_ = std::make_shared<ScriptedModel>();
};

TEST_F(SchedulerTest, RemindersAreDeliveredOnceAndMovedOrRetired) {
  add({"once", "One time", at("2025-01-06 09:00"), "none", std::nullopt, false});
  add({"daily", "Daily", at("2025-01-03 10:00"), "daily", std::nullopt, false});
  add({"weekly", "Weekly", at("2024-12-28 10:00"), "weekly", std::nullopt, false});
  add({"every", "Stretch", at("2025-01-06 10:00"), "daily", 30, false});
  EXPECT_EQ(tick_at("2025-01-06 22:00"),
            (std::vector<std::string>{"Reminder: Weekly", "Reminder: Daily", "Reminder: One time", "Reminder: Stretch"}));
  EXPECT_EQ(due_of("once"), "gone");
  EXPECT_EQ(due_of("daily"), "2025-01-07 10:00");
  EXPECT_EQ(due_of("weekly"), "2025-01-11 10:00");
  EXPECT_EQ(due_of("every"), "2025-01-06 22:30");
  EXPECT_TRUE(tick_at("2025-01-06 22:00").empty());
  EXPECT_EQ(std::make_shared<ProactiveStore>(scratch_.path(), scratch_ / "proactive.json", zone())->history().size(), 4u);
}

TEST_F(SchedulerTest, RepeatsAcrossClockChangesKeepTheWallTimeOrLeaveTheGapAtItsEnd) {
  add({"spring", "Spring", at("2026-03-07 02:30"), "daily", std::nullopt, false});
  add({"fall", "Fall", at("2026-10-31 01:30"), "daily", std::nullopt, false});
  add({"plain", "Plain", at("2026-03-07 09:00"), "daily", std::nullopt, false});
  tick_at("2026-03-07 12:00");
  EXPECT_EQ(due_of("spring"), "2026-03-08 03:00");  // 02:30 does not exist that day
  EXPECT_EQ(due_of("plain"), "2026-03-08 09:00");
  EXPECT_EQ(store_->reminders().front().id, "spring");
  tick_at("2026-10-31 12:00");
  EXPECT_EQ(due_of("fall"), "2026-11-01 01:30");
  const double fall_next = store_->reminders()[0].id == "fall" ? store_->reminders()[0].at : 0;
  EXPECT_EQ(fall_next, 1793511000.0);  // the earlier 01:30, still EDT
}

TEST_F(SchedulerTest, APromptReminderDeliversTheModelsAnswerOrStaysDue) {
  add({"p", "Summarize progress", at("2025-01-07 09:00"), "none", std::nullopt, true});
  model_->reply = Json{{"message", "  "}};
  EXPECT_TRUE(tick_at("2025-01-07 10:00").empty());
  EXPECT_EQ(due_of("p"), "2025-01-07 09:00");
  model_->reply = Json{{"message", "\n Answer \t"}};
  EXPECT_EQ(tick_at("2025-01-07 10:02"), std::vector<std::string>{"Answer"});
  EXPECT_TRUE(model_->users.back().starts_with("Request: Summarize progress\nToday's activity (JSON): "));
  EXPECT_EQ(store_->history().back().kind, "prompt");
}

TEST_F(SchedulerTest, BriefsComeOncePerDayCutToNinetyWords) {
  std::string long_brief;
  for (int i = 0; i < 120; ++i) long_brief += "word\u2003 ";
  model_->reply = Json{{"message", long_brief}};
  ASSERT_TRUE(store_->set_settings({true, true, "09:00", true, "11:00"}));
  const auto both = tick_at("2025-01-08 11:30");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(std::count(both[0].begin(), both[0].end(), ' '), 89);
  EXPECT_TRUE(model_->users[0].starts_with("Activity for 2025-01-07 (JSON): ")) << model_->users[0];
  EXPECT_TRUE(model_->users[1].starts_with("Activity for 2025-01-08 (JSON): ")) << model_->users[1];
  EXPECT_TRUE(tick_at("2025-01-08 11:40").empty());
  EXPECT_EQ(tick_at("2025-01-09 13:00").size(), 1u);  // only the evening: the morning ends at noon
  EXPECT_EQ(cut_to_words("a  b\tc", 90), "a  b\tc");
}

TEST_F(SchedulerTest, NudgesFourALocalDayAndNotWhenSwitchedOff) {
  std::vector<bool> sent;
  for (int i = 0; i < 5; ++i) sent.push_back(record_nudge(*store_, "n", at("2025-01-09 23:00")));
  EXPECT_EQ(sent, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_TRUE(record_nudge(*store_, "n", at("2025-01-10 00:30")));
  ProactiveSettings off;
  off.nudges = false;
  ASSERT_TRUE(store_->set_settings(off));
  EXPECT_FALSE(record_nudge(*store_, "n", at("2025-01-10 01:00")));
}

TEST_F(SchedulerTest, HistoryKeepsTheNewestHundred) {
  for (int i = 0; i < 101; ++i) {
    ASSERT_TRUE(store_->deliver("m" + std::to_string(i), "reminder", i, [](StoreData&) { return true; }));
  }
  const auto history = store_->history();
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().text, "m1");
}

TEST_F(SchedulerTest, WithoutASinkNothingIsTouched) {
  add({"once", "One time", at("2025-01-06 09:00"), "none", std::nullopt, false});
  const std::string before = util::testing::file_text(scratch_ / "proactive.json");
  store_->set_model(nullptr, model_);
  tick_at("2025-01-06 10:00");
  EXPECT_EQ(util::testing::file_text(scratch_ / "proactive.json"), before);
  EXPECT_FALSE(record_nudge(*store_, "n", at("2025-01-06 10:00")));
}

TEST_F(SchedulerTest, AFailedModelAnswersWhyNoMessageCame) {
  model_->reply = nullptr;
  const auto answer = runtime::testing::run_bounded(*runtime_, generate_message(*store_, brief_texts("evening", "c")));
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error().kind, NoMessage::Kind::RequestFailed);
  EXPECT_EQ(answer->error().reason, "down");
  for (const Json& reply : {Json("text"), Json{{"message", 5}}, Json::object(), Json{{"message", ""}}}) {
    model_->reply = reply;
    auto none = runtime::testing::run_bounded(*runtime_, generate_message(*store_, brief_texts("evening", "c")));
    ASSERT_TRUE(none);
    ASSERT_FALSE(none->has_value()) << reply;
    EXPECT_EQ(none->error().kind, NoMessage::Kind::NoText) << reply;
  }
  store_->set_model(sink_, nullptr);
  auto no_model = runtime::testing::run_bounded(*runtime_, generate_message(*store_, brief_texts("evening", "c")));
  ASSERT_TRUE(no_model);
  ASSERT_FALSE(no_model->has_value());
  EXPECT_EQ(no_model->error().kind, NoMessage::Kind::NoModel);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The evening wrap at 17:00 on a model that is down: tries at 17:00, +2, +4, +8, +16, +32 and
// +60 minutes (the wait doubles up to an hour), then none that day; the next day tries afresh.
TEST_F(SchedulerTest, AFailingBriefBacksOffDoublingAndIsGivenUpForTheDay) {
  ASSERT_TRUE(store_->set_settings({true, false, "09:00", true, "17:00"}));
  model_->reply = nullptr;
  const std::string log_before = util::testing::log_text();
  const std::vector<std::string> tries = {"17:00", "17:02", "17:06", "17:14", "17:30", "18:02", "19:02"};
  std::size_t asked = 0;
  for (std::size_t i = 0; i < tries.size(); ++i) {
    const std::string wall = "2025-01-08 " + tries[i];
    EXPECT_TRUE(tick_at(wall).empty());
    EXPECT_EQ(model_->users.size(), ++asked) << wall;
    EXPECT_TRUE(tick_at(wall).empty());
    EXPECT_EQ(model_->users.size(), asked) << "asked again at once at " << wall;
    if (i + 1 < tries.size()) {
      EXPECT_EQ(next_wake(*store_, at(wall)), at("2025-01-08 " + tries[i + 1])) << wall;
    }
  }
  EXPECT_TRUE(tick_at("2025-01-08 23:59").empty());
  EXPECT_EQ(model_->users.size(), asked);
  EXPECT_EQ(next_wake(*store_, at("2025-01-08 23:59")), at("2025-01-09 00:00"));
  const std::string log = util::testing::log_text().substr(log_before.size());
  EXPECT_EQ(count_of(log, "proactive: message generation failed for the evening wrap: down; next try in "), 6u) << log;
  EXPECT_EQ(count_of(log, "next try in 60 min"), 1u) << log;
  EXPECT_EQ(count_of(log, "proactive: the evening wrap is given up for today after 7 failed tries: down"), 1u) << log;

  model_->reply = Json{{"message", "Wrap"}};
  EXPECT_EQ(tick_at("2025-01-09 17:00"), std::vector<std::string>{"Wrap"});
}

TEST_F(SchedulerTest, AFailingPromptReminderBacksOffAloneAndAModelThatGivesNothingIsQuietUntilGivenUp) {
  add({"p", "Summarize", at("2025-01-07 09:00"), "none", std::nullopt, true});
  add({"plain", "Stand up", at("2025-01-07 09:01"), "none", std::nullopt, false});
  model_->reply = Json{{"message", " "}};
  const std::string log_before = util::testing::log_text();
  EXPECT_EQ(tick_at("2025-01-07 10:00"), std::vector<std::string>{"Reminder: Stand up"});
  EXPECT_EQ(model_->users.size(), 1u);
  EXPECT_EQ(next_wake(*store_, at("2025-01-07 10:00")), at("2025-01-07 10:02"));
  EXPECT_TRUE(tick_at("2025-01-07 10:01").empty());
  EXPECT_EQ(model_->users.size(), 1u);
  EXPECT_EQ(util::testing::log_text().substr(log_before.size()), "");
  model_->reply = Json{{"message", "Done"}};
  EXPECT_EQ(tick_at("2025-01-07 10:02"), std::vector<std::string>{"Done"});
  EXPECT_EQ(next_wake(*store_, at("2025-01-07 10:02")), std::nullopt);
}

TEST_F(SchedulerTest, TheNextWakeIsTheEarliestThingToDo) {
  struct Case {
    const char* now;
    ProactiveSettings settings;
    std::optional<std::string> wake;
  };
  const ProactiveSettings off{true, false, "08:45", false, "16:45"};
  const ProactiveSettings both{true, true, "08:45", true, "16:45"};
  const ProactiveSettings late_morning{true, true, "12:30", false, "16:45"};
  for (const Case& c : std::vector<Case>{{"2025-01-10 07:00", off, std::nullopt},
                                         {"2025-01-10 07:00", both, "2025-01-10 08:45"},
                                         {"2025-01-10 12:00", both, "2025-01-10 16:45"},
                                         {"2025-01-10 20:00", late_morning, std::nullopt}}) {
    ASSERT_TRUE(store_->set_settings(c.settings));
    const auto wake = next_wake(*store_, at(c.now));
    EXPECT_EQ(wake, c.wake ? std::optional<double>(at(*c.wake)) : std::nullopt) << c.now;
  }
  ASSERT_TRUE(store_->set_settings(both));
  EXPECT_EQ(tick_at("2025-01-10 17:00").size(), 1u);  // the morning is over, the evening comes
  EXPECT_EQ(next_wake(*store_, at("2025-01-10 17:00")), at("2025-01-11 08:45"));
  add({"r", "Call", at("2025-01-11 06:30"), "none", std::nullopt, false});
  EXPECT_EQ(next_wake(*store_, at("2025-01-10 17:00")), at("2025-01-11 06:30"));
  // A due reminder that could not be delivered (no sink) is looked at again after the first wait.
  store_->set_model(nullptr, model_);
  EXPECT_EQ(next_wake(*store_, at("2025-01-11 07:00")), at("2025-01-11 07:02"));
}

}  // namespace
}  // namespace zanvel::proactive::scheduler
