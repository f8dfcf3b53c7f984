#include "core/calendar/change.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/find.h"

namespace zanvel::calendar {
namespace {

using namespace std::chrono_literals;

event::Timestamp at(const char* text) { return *event::parse_rfc3339(text); }

const Json kGym = {{"id", "g"},
                   {"summary", "Gym"},
                   {"start", {{"dateTime", "2026-12-10T10:30:00Z"}, {"timeZone", "Europe/London"}}},
                   {"end", {{"dateTime", "2026-12-10T11:00:00Z"}}},
                   {"attendees", {{{"email", "Sam@q.com"}}, {{"email", "me@x.com"}, {"self", true}}}}};

ops_mutate::ChangePlan plan(const Json& args) {
  auto planned = ops_mutate::plan_change(args, kGym, at("2026-12-10T10:30:00Z"), at("2026-12-10T11:00:00Z"),
                                         *event::known_zone("Europe/London"));
  EXPECT_TRUE(std::holds_alternative<ops_mutate::ChangePlan>(planned)) << std::get<Json>(planned).dump();
  return std::holds_alternative<ops_mutate::ChangePlan>(planned) ? std::get<ops_mutate::ChangePlan>(planned)
                                                                 : ops_mutate::ChangePlan{};
}

TEST(CalendarChangePlan, RefusalsComeInTheOrderOfTheSteps) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"title", "   "}}, "Nothing to change: pass a field to change."},
      {Json::object(), "Nothing to change: pass a field to change."},
      {Json{{"start", "Friday 10"}, {"minutes", 4}}, "start must be YYYY-MM-DDTHH:MM."},
      {Json{{"minutes", 4}}, "minutes must be between 5 and 1440."},
      {Json{{"minutes", 1441}}, "minutes must be between 5 and 1440."},
      {Json{{"minutes", -30}}, "minutes must be between 5 and 1440."},
      {Json{{"add_guests", "ok@q.com, bad, worse"}, {"remove_guests", "alsobad"}}, "\u201Cbad\u201D is not a full email address."},
      {Json{{"add_guests", "ok@q.com"}, {"remove_guests", "alsobad"}}, "\u201Calsobad\u201D is not a full email address."},
  };
  for (const auto& c : cases) {
    auto planned = ops_mutate::plan_change(c.args, kGym, at("2026-12-10T10:30:00Z"), at("2026-12-10T11:00:00Z"),
                                           *event::known_zone("Europe/London"));
    ASSERT_TRUE(std::holds_alternative<Json>(planned)) << c.args.dump();
    EXPECT_EQ(std::get<Json>(planned), (Json{{"error", c.error}})) << c.args.dump();
  }
}

TEST(CalendarChangePlan, PatchesPhrasesAndWhetherToAsk) {
  const auto moved = plan(Json{{"start", "2026-12-10T10:00"}, {"title", " Swim "}});
  EXPECT_TRUE(moved.asks);
  EXPECT_EQ(moved.changes, (std::vector<std::string>{
                               "rename it to \u201CSwim\u201D",
                               "move it to Thursday 10 December 2026, 10:00 to 10:30, Europe/London time"}));
  EXPECT_EQ(moved.patch["start"], (Json{{"dateTime", "2026-12-10T10:00:00Z"}, {"timeZone", "Europe/London"}}));
  EXPECT_EQ(moved.patch["end"]["dateTime"], "2026-12-10T10:30:00Z");

  const auto longer = plan(Json{{"minutes", 45}, {"minutes_note", 1}});
  EXPECT_FALSE(longer.asks);
  EXPECT_EQ(longer.changes, (std::vector<std::string>{"make it 45 minutes"}));
  EXPECT_EQ(longer.patch["end"]["dateTime"], "2026-12-10T11:15:00Z");

  const auto same = plan(Json{{"start", "2026-12-10T10:30"}, {"details", 5}});
  EXPECT_TRUE(same.asks);
  EXPECT_FALSE(same.patch.contains("start"));
  EXPECT_EQ(same.patch["description"], "");

  const auto guests = plan(Json{{"add_guests", "SAM@q.com, kim@q.com"}, {"remove_guests", "sam@q.com"}});
  EXPECT_TRUE(guests.asks);
  EXPECT_EQ(guests.patch["attendees"],
            (Json{{{"email", "Sam@q.com"}}, {{"email", "me@x.com"}, {"self", true}}, {{"email", "kim@q.com"}}}))
      << "a removal matches case exactly; an addition ignores it";
  EXPECT_EQ(guests.changes, (std::vector<std::string>{"invite SAM@q.com, kim@q.com", "take off sam@q.com"}));

  const auto rest = plan(Json{{"location", ""}, {"reminder_minutes", 10}, {"minutes", 30.5}});
  EXPECT_FALSE(rest.asks);
  EXPECT_EQ(rest.changes, (std::vector<std::string>{"set the place to \u201C\u201D", "remind you 10 minutes before"}));
  EXPECT_EQ(rest.patch["reminders"],
            (Json{{"useDefault", false}, {"overrides", {{{"method", "popup"}, {"minutes", 10}}}}}));
  EXPECT_FALSE(rest.patch.contains("end")) << "a fraction of a minute is ignored";
}

class CalendarChange : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    context_->time_zone = *event::known_zone("Europe/London");
    set_now(std::chrono::time_point_cast<std::chrono::system_clock::duration>(at("2026-12-09T12:00:00Z")));
    turns_->record({now_, "hello", "voice"});
  }
  void seed(const std::string& account, Json event) {
    change_mock([&](mock::MockGoogleState& state) { state.events[account][event["id"].get<std::string>()] = event; });
  }
  Json tool(const std::string& name, Json args) { return run(ops_create::dispatch(*context_, name, std::move(args))); }
  void say(const std::string& words) {
    advance(1s);
    turns_->record({now_, words, "voice"});
    advance(1s);
  }
  std::vector<mock::MockRequest> sent(const std::string& method) {
    std::vector<mock::MockRequest> found;
    for (auto& request : mock_->snapshot().requests) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  }
};

TEST_F(CalendarChange, WithoutAnAccountTheChangingToolsSayHowToConnect) {
  const Json reply = tool("calendar_delete", Json::object());
  EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Google Calendar isn't connected. Offer to connect it"));
  EXPECT_EQ(tool("calendar_find", Json::object()), reply);
  EXPECT_EQ(tool("calendar_change", Json{{"id", "g"}}), reply);
}

TEST_F(CalendarChange, ARenameWithoutGuestsIsSavedAtOnceAndAMoveAsksFirst) {
  connect("me@x.com", "r1");
  Json solo = kGym;
  solo.erase("attendees");
  seed("me@x.com", solo);
  EXPECT_EQ(tool("calendar_change", Json{{"account", "me@x.com"}}), (Json{{"error", "Pass the event id from calendar_find."}}));
  const Json renamed = tool("calendar_change", Json{{"id", "g"}, {"title", "Swim"}});
  EXPECT_EQ(renamed["done"],
            "\u201CGym\u201D, Thursday 10 December 2026, 10:30 to 11:00, Europe/London time: rename it to \u201CSwim\u201D");
  EXPECT_EQ(renamed["event"]["title"], "Swim");
  EXPECT_EQ(renamed["event"]["last_touched"], true);
  EXPECT_FALSE(renamed.contains("guests_emailed"));
  ASSERT_EQ(sent("PATCH").size(), 1U);
  EXPECT_EQ(sent("PATCH")[0].query, "sendUpdates=none");
  EXPECT_EQ(last_event(*context_)->title, "Swim");

  const Json move{{"id", "g"}, {"start", "2026-12-10T10:00"}};
  EXPECT_EQ(tool("calendar_change", move)["status_note"], "Not done yet.");
  EXPECT_EQ(tool("calendar_change", move)["status_note"], "Not done yet.") << "the user has not spoken";
  EXPECT_EQ(sent("PATCH").size(), 1U);
  say("yes");
  const Json moved = tool("calendar_change", move);
  EXPECT_EQ(moved["event"]["when"], "Thursday 10 December 2026, 10:00 to 10:30, Europe/London time");
  EXPECT_EQ(sent("PATCH").size(), 2U);
  EXPECT_EQ(tool("calendar_change", Json{{"id", "g"}, {"start", "2026-12-10T09:00"}})["status_note"], "Not done yet.");
}

TEST_F(CalendarChange, AnEventWithGuestsAsksEvenForARenameAndEmailsOnlyWhenTold) {
  connect("me@x.com", "r1");
  seed("me@x.com", kGym);
  const Json rename{{"id", "g"}, {"title", "Swim"}};
  EXPECT_TRUE(tool("calendar_change", rename)["ask"].get<std::string>().ends_with(
      "Sam@q.com is on it: send them an email about it?"));
  say("yes");
  EXPECT_TRUE(tool("calendar_change", rename)["error"].get<std::string>().starts_with("Not done: the event has guests."));
  Json told = rename;
  told["notify"] = true;
  const Json saved = tool("calendar_change", told);
  EXPECT_EQ(saved["guests_emailed"], true);
  EXPECT_EQ(sent("PATCH").back().query, "sendUpdates=all");
}

TEST_F(CalendarChange, DeleteAlwaysAsksThenDeletesAndForgetsThatLastEvent) {
  connect("me@x.com", "r1");
  connect("you@y.org", "r2");
  seed("you@y.org", Json{{"id", "h"}, {"summary", "Holiday"}, {"start", {{"date", "2026-12-24"}}}});
  set_last_event(*context_, LastEvent{"h", "Holiday", "you@y.org"});
  const Json asked = tool("calendar_delete", Json{{"id", " h "}});
  EXPECT_EQ(asked["ask"], "Delete \u201CHoliday\u201D, all day, on your y.org calendar?");
  EXPECT_EQ(tool("calendar_change", Json{{"id", "h"}, {"title", "x"}}),
            (Json{{"error", "That is an all-day event; Zanvel only changes events with a time."}}));
  EXPECT_EQ(tool("calendar_delete", Json{{"id", "h"}})["status_note"], "Not done yet.") << "the user has not spoken";
  say("yes");
  EXPECT_EQ(tool("calendar_delete", Json{{"id", "h"}}),
            (Json{{"done", "Deleted \u201CHoliday\u201D, all day, on your y.org calendar"}, {"guests_emailed", false}}));
  EXPECT_FALSE(last_event(*context_));
  EXPECT_TRUE(mock_->snapshot().events["you@y.org"].empty());
  EXPECT_EQ(tool("calendar_delete", Json{{"id", "h"}})["error"], "Google Calendar: Not Found");
}

TEST_F(CalendarChange, AFailedPatchKeepsTheLastEventAndConnectIsRoutedWithoutAnAccount) {
  connect("me@x.com", "r1");
  Json solo = kGym;
  solo.erase("attendees");
  seed("me@x.com", solo);
  set_last_event(*context_, LastEvent{"other", "Other", "me@x.com"});
  change_mock([](mock::MockGoogleState& state) { state.tokens.clear(); });
  EXPECT_EQ(tool("calendar_change", Json{{"id", "g"}, {"title", "Swim"}}), (Json{{"error", "Google Calendar: Invalid token"}}));
  EXPECT_EQ(last_event(*context_)->id, "other");
  EXPECT_TRUE(tool("calendar_connect", Json{{"account", "who@nowhere.org"}})["error"].get<std::string>().starts_with(
      "Zanvel has no Google sign-in client for nowhere.org yet."));
}

}  // namespace
}  // namespace zanvel::calendar
