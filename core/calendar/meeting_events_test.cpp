// The calendar's text of a call: the timed events of every connected calendar that overlap the
// call, described and in start order; nothing without them.
#include "core/calendar/meeting_events.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/summary.h"

namespace zanvel::calendar {
namespace {

using Json = nlohmann::json;

Json timed(const std::string& id, const std::string& title, const std::string& start, const std::string& end) {
  return Json{{"id", id}, {"summary", title}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

double seconds_of(const std::string& text) {
  return std::chrono::duration<double>(event::parse_rfc3339(text)->time_since_epoch()).count();
}

class MeetingEventsTest : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    context_->time_zone = event::utc();
  }
  void seed(const std::string& account, Json event) {
    change_mock([&](mock::MockGoogleState& state) { state.events[account][event["id"].get<std::string>()] = event; });
  }
  std::optional<std::string> during(const std::string& start, const std::string& end) {
    MeetingEvents events(context_);
    return run(events.events_during(seconds_of(start), seconds_of(end)));
  }
};

TEST_F(MeetingEventsTest, TheTimedEventsOverlappingTheCallAreDescribedInStartOrder) {
  connect("me@x.com", "r1");
  connect("you@y.org", "r2");
  seed("me@x.com", timed("review", "Launch review", "2026-12-10T10:00:00Z", "2026-12-10T11:00:00Z"));
  seed("me@x.com", timed("before", "Breakfast", "2026-12-10T08:00:00Z", "2026-12-10T09:00:00Z"));
  seed("me@x.com", timed("after", "Lunch", "2026-12-10T12:00:00Z", "2026-12-10T13:00:00Z"));
  seed("me@x.com", Json{{"id", "holiday"}, {"summary", "Holiday"}, {"start", {{"date", "2026-12-10"}}},
                        {"end", {{"date", "2026-12-11"}}}});
  Json standup = timed("standup", "Standup", "2026-12-10T09:30:00Z", "2026-12-10T10:15:00Z");
  standup["attendees"] = Json::array({Json{{"email", "anna@y.org"}, {"displayName", "Anna"}, {"responseStatus", "accepted"}}});
  seed("you@y.org", standup);

  const auto text = during("2026-12-10T10:05:00Z", "2026-12-10T10:40:00Z");
  ASSERT_TRUE(text.has_value());
  const Json events = Json::parse(*text);
  ASSERT_EQ(events.size(), 2u) << *text;
  EXPECT_EQ(events[0]["title"], "Standup");
  EXPECT_EQ(events[0]["account"], "you@y.org");
  EXPECT_EQ(events[0]["guests"], Json::array({"Anna (anna@y.org), accepted"}));
  EXPECT_EQ(events[1]["title"], "Launch review");
  EXPECT_EQ(events[1]["minutes"], 60);
  EXPECT_EQ(events[1], summary::describe_event(timed("review", "Launch review", "2026-12-10T10:00:00Z",
                                                     "2026-12-10T11:00:00Z"),
                                               "me@x.com", event::utc(), std::nullopt));
  // An event that ends as the call starts, or starts as it ends, is not the call's.
  EXPECT_FALSE(during("2026-12-10T11:00:00Z", "2026-12-10T12:00:00Z").has_value());
}

TEST_F(MeetingEventsTest, NoCalendarOrAnUnreadableOneGivesNothingFromIt) {
  EXPECT_FALSE(during("2026-12-10T10:00:00Z", "2026-12-10T10:30:00Z").has_value());
  EXPECT_TRUE(mock_->snapshot().requests.empty());

  connect("me@x.com", "r1");
  seed("me@x.com", timed("review", "Launch review", "2026-12-10T10:00:00Z", "2026-12-10T11:00:00Z"));
  // Listed, with a refresh token, but its domain has no sign-in client: it cannot be read.
  store(kAccountsKey, "broken@z.net," + *stored(kAccountsKey));
  store(secret_name(kRefreshPrefix, "broken@z.net"), "r3");
  const auto text = during("2026-12-10T10:00:00Z", "2026-12-10T10:30:00Z");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(Json::parse(*text).size(), 1u);

  MeetingEvents events(context_);
  EXPECT_FALSE(run(events.events_during(std::nan(""), 1e9)).has_value());
  EXPECT_FALSE(run(events.events_during(2e9, 1e9)).has_value()) << "an end before the start";
}

}  // namespace
}  // namespace zanvel::calendar
