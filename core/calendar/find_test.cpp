#include "core/calendar/find.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/gate.h"

namespace zanvel::calendar::ops_find {
namespace {

using namespace std::chrono_literals;

Json timed(const std::string& id, const std::string& title, const std::string& start, const std::string& end) {
  return Json{{"id", id}, {"summary", title}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

class CalendarFind : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    context_->time_zone = event::utc();
    set_now(*event::parse_rfc3339("2026-12-09T12:00:00Z"));
    connect("me@x.com", "r1");
    connect("you@y.org", "r2");
  }
  void seed(const std::string& account, Json event) {
    change_mock([&](mock::MockGoogleState& state) { state.events[account][event["id"].get<std::string>()] = event; });
  }
  Json find(Json args) {
    auto reply = run(call(*context_, std::move(args)));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().message);
    return reply ? *reply : Json();
  }
  std::string last_query() {
    const auto requests = mock_->snapshot().requests;
    return requests.empty() ? std::string() : requests.back().query;
  }
};

TEST_F(CalendarFind, TheWindowComesFromDayFromAndToOrTheDefault) {
  struct Case {
    Json args;
    std::string query;
  };
  const std::vector<Case> cases = {
      {Json::object(),
       "timeMin=2026-12-08T12%3A00%3A00Z&timeMax=2026-12-23T12%3A00%3A00Z&singleEvents=true&orderBy=startTime&maxResults=25"},
      {Json{{"day", "2026-12-10"}, {"query", " plan "}},
       "timeMin=2026-12-10T00%3A00%3A00Z&timeMax=2026-12-11T00%3A00%3A00Z&singleEvents=true&orderBy=startTime&maxResults=25&q=plan"},
      {Json{{"day", "2026-12-10"}, {"from", "2026-12-10T09:00"}},
       "timeMin=2026-12-10T09%3A00%3A00Z&timeMax=2026-12-11T00%3A00%3A00Z&singleEvents=true&orderBy=startTime&maxResults=25"},
      {Json{{"from", "2027-01-10T09:00"}},
       "timeMin=2027-01-10T09%3A00%3A00Z&timeMax=2026-12-23T12%3A00%3A00Z&singleEvents=true&orderBy=startTime&maxResults=25"},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["account"] = " Me@X.com ";
    (void)find(args);
    EXPECT_EQ(last_query(), c.query) << c.args.dump();
  }
}

TEST_F(CalendarFind, ArgumentErrorsAndUnknownAccountsAskNothing) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"day", "10 December"}}, "day must be YYYY-MM-DD."},
      {Json{{"day", "2026-12-10T09:00"}}, "day must be YYYY-MM-DD."},
      {Json{{"from", "2026-12-10 09:00"}}, "from must be YYYY-MM-DDTHH:MM."},
      {Json{{"to", "soon"}}, "to must be YYYY-MM-DDTHH:MM."},
      {Json{{"account", "Them@Z.net"}},
       "them@z.net isn't connected to Zanvel. Connected: me@x.com, you@y.org. Offer to connect it (calendar_connect)."},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.args), (Json{{"error", c.error}})) << c.args.dump();
  EXPECT_TRUE(mock_->snapshot().requests.empty());
}

TEST_F(CalendarFind, ResultsMergeSortAllDayFirstPutTheLastEventFirstAndListFive) {
  seed("me@x.com", timed("a", "Late", "2026-12-10T15:00:00Z", "2026-12-10T15:30:00Z"));
  seed("me@x.com", timed("b", "Early", "2026-12-10T08:00:00Z", "2026-12-10T08:30:00Z"));
  seed("you@y.org", Json{{"id", "c"}, {"summary", "Holiday"}, {"start", {{"date", "2026-12-10"}}}});
  seed("you@y.org", Json{{"id", "d"}, {"summary", "Gone"}, {"status", "cancelled"}});
  for (int i = 0; i < 4; ++i) {
    seed("you@y.org", timed("m" + std::to_string(i), "More", "2026-12-11T1" + std::to_string(i) + ":00:00Z",
                            "2026-12-11T1" + std::to_string(i) + ":30:00Z"));
  }
  set_last_event(*context_, LastEvent{"a", "Late", "me@x.com"});
  const Json reply = find(Json::object());
  ASSERT_EQ(reply["events"].size(), 5U);
  EXPECT_EQ(reply["note"], "7 events match. Read them out and ask which one.");
  std::vector<std::string> ids;
  for (const auto& event : reply["events"]) ids.push_back(event["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "b", "m0", "m1"}));
  EXPECT_EQ(reply["events"][0]["last_touched"], true);
  EXPECT_EQ(reply["events"][1]["account"], "you@y.org");

  const Json one = find(Json{{"query", "early"}, {"account", "me@x.com"}});
  EXPECT_EQ(one["events"].size(), 1U);
  EXPECT_FALSE(one.contains("note"));
}

TEST_F(CalendarFind, NothingFoundSaysTheWindowAndWhetherEveryCalendarWasAsked) {
  EXPECT_EQ(find(Json{{"day", "2026-12-10"}})["note"],
            "Nothing matched between Thursday 10 December 2026, 00:00 to Friday 11 December 2026, 00:00, UTC time on "
            "any connected calendar. Say so.");
  EXPECT_EQ(find(Json{{"day", "2026-12-10"}, {"account", "me@x.com"}})["note"],
            "Nothing matched between Thursday 10 December 2026, 00:00 to Friday 11 December 2026, 00:00, UTC time. Say so.");
}

TEST_F(CalendarFind, AGuestFilterKeepsAttendeesNotOrganizers) {
  Json with_sam = timed("g1", "With Sam", "2026-12-10T08:00:00Z", "2026-12-10T08:30:00Z");
  with_sam["attendees"] = Json::array({Json{{"email", "s@q.com"}, {"displayName", "SAM"}}});
  Json organized = timed("g2", "Sam's", "2026-12-10T09:00:00Z", "2026-12-10T09:30:00Z");
  organized["organizer"] = Json{{"email", "sam@q.com"}};
  seed("me@x.com", with_sam);
  seed("me@x.com", organized);
  const Json reply = find(Json{{"guest", " Sam "}});
  ASSERT_EQ(reply["events"].size(), 1U);
  EXPECT_EQ(reply["events"][0]["id"], "g1");
}

TEST_F(CalendarFind, AFailingAccountFailsTheWholeSearch) {
  seed("me@x.com", timed("a", "Mine", "2026-12-10T08:00:00Z", "2026-12-10T08:30:00Z"));
  change_mock([](mock::MockGoogleState& state) { state.tokens.erase(mock::minted_access_token("r2")); });
  const auto reply = run(call(*context_, Json::object()));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message, "Invalid token");
  EXPECT_EQ(reply.error().status, 401);
}

TEST_F(CalendarFind, LastPicksTheRememberedEventThenTheBooking) {
  EXPECT_EQ(find(Json{{"last", "true"}}).contains("events"), true) << "a text true is a normal search";
  EXPECT_EQ(find(Json{{"last", true}}),
            (Json{{"error", "Zanvel hasn't made or changed an event this session. Ask which one."}}));
  seed("me@x.com", timed("k", "Gym", "2026-12-10T08:30:00Z", "2026-12-10T09:00:00Z"));
  remember_booking(*context_, Booking{"Gym", "Me@x.com", *event::parse_rfc3339("2026-12-10T08:30:00Z")});
  set_last_event(*context_, LastEvent{"deleted", "Old", "me@x.com"});
  const Json picked = find(Json{{"last", true}});
  ASSERT_EQ(picked["events"].size(), 1U);
  EXPECT_EQ(picked["events"][0]["id"], "k");
  EXPECT_EQ(picked["events"][0]["last_touched"], true);
  EXPECT_EQ(last_event(*context_)->id, "k");
  EXPECT_EQ(find(Json{{"last", true}})["events"][0]["id"], "k") << "now found by its id";

  remember_booking(*context_, Booking{"gym", "me@x.com", *event::parse_rfc3339("2026-12-10T08:30:00Z")});
  set_last_event(*context_, LastEvent{"deleted", "Old", "me@x.com"});
  EXPECT_EQ(find(Json{{"last", true}}),
            (Json{{"error", "The event Zanvel opened (gym) isn't on the calendar: it may not have been saved."}}));
  remember_booking(*context_, Booking{"Gym", "them@z.net", *event::parse_rfc3339("2026-12-10T08:30:00Z")});
  EXPECT_EQ(find(Json{{"last", true}}),
            (Json{{"error", "The event Zanvel opened is on them@z.net, which isn't connected to Zanvel. Offer to "
                            "connect it, or use calendar_day."}}));
}

TEST_F(CalendarFind, AnEventByIdIsLookedForOnEveryAccountOrTheNamedOne) {
  seed("you@y.org", timed("only2", "Theirs", "2026-12-10T08:00:00Z", "2026-12-10T08:30:00Z"));
  const auto found = run(event_by_id(*context_, "only2", ""));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, "you@y.org");
  const auto named = run(event_by_id(*context_, "only2", " ME@x.com"));
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().status, 404);
  EXPECT_EQ(mock_->snapshot().requests.size(), 3U) << "the named account only";
  const auto stranger = run(event_by_id(*context_, "only2", "them@z.net"));
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error().message, "them@z.net isn't connected to Zanvel");
}

}  // namespace
}  // namespace zanvel::calendar::ops_find
