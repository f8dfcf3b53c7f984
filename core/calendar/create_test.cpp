#include "core/calendar/create.h"

#include "core/calendar/browser.h"
#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/confirm.h"
#include "core/calendar/find.h"

namespace zanvel::calendar::ops_create {
namespace {

using namespace std::chrono_literals;

event::Zone zone(const char* name) { return *event::known_zone(name); }
const event::Timestamp kNow = *event::parse_rfc3339("2026-12-09T12:00:00Z");

Json gym(Json extra = Json::object()) {
  Json args{{"title", "Gym"}, {"account", "me@x.com"}, {"start", "2026-12-10T08:30"}};
  for (auto& [key, value] : extra.items()) args[key] = value;
  return args;
}

TEST(CalendarNewEvent, TheCheckRefusesInOrderWithItsTexts) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"title", "  "}}, "Give the event a title."},
      {gym({{"account", ""}}), "account must be the full email of the Google account, for example you@example.com."},
      {gym({{"account", "me@x"}}), "account must be the full email of the Google account, for example you@example.com."},
      {gym({{"time_zone", "Mars/Base"}}), "Unknown time_zone Mars/Base. Use an IANA name such as Europe/London."},
      {gym({{"start", "Monday 3pm"}}), "start must be a local time like 2026-12-07T15:00."},
      {gym({{"start", "2026-12-10"}}), "start must be a local time like 2026-12-07T15:00."},
      {gym({{"start", "2026-12-09T11:55"}}),
       "That start time is in the past: Wednesday 9 December 2026, 11:55 to 11:55, Europe/London time. Check the date."},
      {gym({{"minutes", 4}}), "minutes must be between 5 and 1440."},
      {gym({{"minutes", "1441"}}), "minutes must be between 5 and 1440."},
      {gym({{"start", "9999-12-31T23:50"}}), "start time out of range."},
      {gym({{"guests", "sam@q.com, Ada"}}),
       "\u201Cada\u201D is not a full email address. Read the guest's address from the email thread or memory, or ask "
       "the user."},
  };
  for (const auto& c : cases) EXPECT_EQ(create_reply(c.args, kNow, zone("Europe/London")), (Json{{"error", c.error}})) << c.args.dump();
  EXPECT_FALSE(create_reply(gym({{"start", "2026-12-09T11:56"}}), kNow, zone("Europe/London")).contains("error"))
      << "less than five minutes ago is accepted";
}

TEST(CalendarNewEvent, LengthsReadBacksAndFormAddresses) {
  struct Case {
    Json minutes;
    std::string say;
  };
  const std::vector<Case> cases = {
      {Json(), "Gym, Thursday 10 December, 8:30 to 9:00."},
      {Json("45"), "Gym, Thursday 10 December, 8:30 to 9:15."},
      {Json(" +60 "), "Gym, Thursday 10 December, 8:30 to 9:30."},
      {Json(7.5), "Gym, Thursday 10 December, 8:30 to 9:00."},
      {Json(30.0), "Gym, Thursday 10 December, 8:30 to 9:00."},
      {Json("ten"), "Gym, Thursday 10 December, 8:30 to 9:00."},
      {Json(true), "Gym, Thursday 10 December, 8:30 to 9:00."},
      {Json(1440), "Gym, Thursday 10 December, 8:30 to Friday 11 December, 8:30."},
  };
  for (const auto& c : cases) {
    Json args = gym();
    if (!c.minutes.is_null()) args["minutes"] = c.minutes;
    EXPECT_EQ(create_reply(args, kNow, zone("Europe/London"))["say"], c.say) << c.minutes.dump();
  }
  const Json call = create_reply(Json{{"title", "Intro: Ada + Sam"},
                                      {"account", "Me@X.com"},
                                      {"start", "2026-12-07 10:00"},
                                      {"time_zone", "America/New_York"},
                                      {"guests", Json::array({"ADA@q.com", 5, " sam@q.com "})},
                                      {"details", " bring notes "}},
                                 *event::parse_rfc3339("2026-12-01T00:00:00Z"), zone("Europe/London"));
  EXPECT_EQ(call["say"], "Intro: Ada + Sam, Monday 7 December, 10:00 to 10:30 America/New_York time, with ada@q.com, sam@q.com.");
  EXPECT_EQ(call["url"],
            "https://calendar.google.com/calendar/r/eventedit?authuser=me%40x.com&text=Intro%3A%20Ada%20%2B%20Sam"
            "&dates=20261207T100000%2F20261207T103000&ctz=America%2FNew_York&add=ada%40q.com,sam%40q.com"
            "&details=bring%20notes");
  EXPECT_EQ(call["zone"], "America/New_York");
  EXPECT_EQ(call["when"], "Monday 7 December 2026, 10:00 to 10:30, America/New_York time");
  EXPECT_EQ(call["guests"], (Json{"ada@q.com", "sam@q.com"}));
  EXPECT_FALSE(call.contains("location"));
}

TEST(CalendarNewEvent, FullAddresses) {
  for (const char* good : {"a@b.co", "first.last+tag@mail.example.org", "x@\u00e9t\u00e9.fr"}) EXPECT_TRUE(is_full_email(good)) << good;
  for (const char* bad : {"", "ada", "@b.co", "a@", "a@b", "a@.co", "a@co.", "a@b@c.co", "a b@c.co", "a@b\u00a0c.co",
                          "\"a\"@b.co", "a,b@c.co", "<a@b.co>", "a@b.co\t"}) {
    EXPECT_FALSE(is_full_email(bad)) << bad;
  }
}

TEST(CalendarActionKey, SortedMembersWithoutNotify) {
  EXPECT_EQ(action_key("create", Json{{"title", "Gym "}, {"notify", true}, {"minutes", 30}, {"guests", {"a@b.c"}}}),
            "create guests=[\"a@b.c\"]|minutes=30|title=\"Gym \"");
  EXPECT_EQ(action_key("create", Json::object()), "create ");
  EXPECT_EQ(action_key("delete a@b.c e1", Json::array()), "delete a@b.c e1 ");
}

class CalendarCreate : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    context_->time_zone = zone("Europe/London");
    set_now(std::chrono::time_point_cast<std::chrono::system_clock::duration>(kNow));
  }
  Json book(Json args) { return run(call(*context_, std::move(args))); }
  void say(const std::string& words) {
    advance(1s);
    turns_->record({now_, words, "chat-1"});
    advance(1s);
  }
  std::vector<mock::MockRequest> inserts() {
    std::vector<mock::MockRequest> posts;
    for (auto& request : mock_->snapshot().requests) {
      if (request.method == "POST") posts.push_back(request);
    }
    return posts;
  }
};

TEST_F(CalendarCreate, AConnectedBookingAsksAndSavesOnlyAfterAYes) {
  connect("me@x.com", "r1");
  const Json question{{"status_note", "Not done yet."},
                      {"ask", "Gym, Thursday 10 December, 8:30 to 9:00. Save it?"},
                      {"next", "Say the question, wait for the user's answer, and only if they say yes call again with "
                               "exactly the same arguments."}};
  turns_->record({now_, "book the gym", "chat-1"});
  EXPECT_EQ(book(gym()), question);
  EXPECT_EQ(book(gym()), question) << "no turn since the question";
  say("no, wait");
  EXPECT_EQ(book(gym()), question) << "a refusal does not confirm";
  say("yes please");
  const Json saved = book(gym());
  EXPECT_EQ(saved["done"], "Saved: Gym, Thursday 10 December, 8:30 to 9:00.");
  EXPECT_EQ(saved["event"]["id"], "new1");
  EXPECT_EQ(saved["event"]["last_touched"], true);
  EXPECT_FALSE(saved.contains("guests_emailed"));
  const auto posts = inserts();
  ASSERT_EQ(posts.size(), 1U);
  EXPECT_EQ(posts[0].query, "sendUpdates=none");
  EXPECT_EQ(*posts[0].body, (Json{{"summary", "Gym"},
                                  {"start", {{"dateTime", "2026-12-10T08:30:00Z"}, {"timeZone", "Europe/London"}}},
                                  {"end", {{"dateTime", "2026-12-10T09:00:00Z"}, {"timeZone", "Europe/London"}}}}));
  EXPECT_EQ(last_event(*context_)->id, "new1");
  EXPECT_EQ(booking(*context_)->title, "Gym");
  EXPECT_EQ(book(gym())["ask"], question["ask"]) << "a third identical call asks again";
}

TEST_F(CalendarCreate, GuestsNeedTheNotifyAnswerAndTwoCalendarsAreNamed) {
  connect("me@x.com", "r1");
  connect("boss@x.com", "r2");
  connect("you@y.org", "r3");
  const Json args = gym({{"guests", "sam@q.com,kim@q.com"}});
  turns_->record({now_, "book the gym with sam and kim", "chat-1"});
  const Json asked = book(args);
  EXPECT_EQ(asked["ask"],
            "Gym, Thursday 10 December, 8:30 to 9:00, with sam@q.com, kim@q.com, on your me@x.com calendar. Save it? "
            "sam@q.com, kim@q.com are on it: send them an email about it?");
  EXPECT_TRUE(asked["next"].get<std::string>().ends_with(" plus notify set to their answer about emailing."));
  say("yes");
  const Json refused = book(args);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("Not done: the event has guests. Ask: Gym,")) << refused;
  EXPECT_TRUE(inserts().empty());
  Json told = args;
  told["notify"] = false;
  const Json saved = book(told);
  EXPECT_EQ(saved["guests_emailed"], false);
  ASSERT_EQ(inserts().size(), 1U);
  EXPECT_EQ(inserts()[0].query, "sendUpdates=none");
  EXPECT_EQ((*inserts()[0].body)["attendees"], (Json{{{"email", "sam@q.com"}}, {{"email", "kim@q.com"}}}));
  EXPECT_EQ(mock_->snapshot().events["me@x.com"].size(), 1U) << "only the chosen account";
  EXPECT_EQ(calendar_label(*context_, "you@Y.org"), ", on your y.org calendar");
}

TEST_F(CalendarCreate, WithoutTheAccountConnectedTheFilledFormOpensAtOnce) {
  const Json opened = book(gym());
  EXPECT_TRUE(opened["route"].get<std::string>().starts_with("Google Calendar isn't connected, so the filled form is open"));
  EXPECT_EQ(opener_->links(), (std::vector<std::string>{opened["url"]}));
  connect("you@y.org", "r");
  EXPECT_TRUE(book(gym())["route"].get<std::string>().starts_with(
      "me@x.com isn't connected to Zanvel (connected: you@y.org), so"));
  const Json day = browser::open_day(*context_, Json::object());
  EXPECT_EQ(day["url"], "https://calendar.google.com/calendar/r/day/2026/12/10?authuser=me%40x.com");
  EXPECT_EQ(day["last_event"], "Gym");
  opener_->refuse_with("no opener");
  EXPECT_EQ(book(gym()), (Json{{"error", "no opener"}}));
  EXPECT_EQ(browser::open_day(*context_, Json::object()), (Json{{"error", "no opener"}}));
}

TEST_F(CalendarCreate, TheDayViewNeedsADayAndAnAccount) {
  struct Case {
    Json args;
    std::optional<std::string> url;
  };
  const std::string base = "https://calendar.google.com/calendar/r/day/";
  const std::vector<Case> cases = {
      {Json{{"day", "2026-12-10"}, {"account", "Me@X.com"}}, base + "2026/12/10?authuser=me%40x.com"},
      {Json{{"day", "2026-07-05"}, {"account", "a@b.c"}}, base + "2026/7/5?authuser=a%40b.c"},
      {Json{{"day", "2026-02-30"}, {"account", "a@b.c"}}, base + "2026/2/30?authuser=a%40b.c"},
      {Json{{"day", "10 Dec"}, {"account", "a@b.c"}}, std::nullopt},
      {Json{{"day", "2026-12"}, {"account", "a@b.c"}}, std::nullopt},
      {Json{{"day", "2026-12-10-1"}, {"account", "a@b.c"}}, std::nullopt},
      {Json{{"day", "2026-13-10"}, {"account", "a@b.c"}}, std::nullopt},
      {Json{{"day", "2026-12-32"}, {"account", "a@b.c"}}, std::nullopt},
      {Json{{"day", "2026-12-10"}, {"account", "nobody"}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    const Json reply = browser::open_day(*context_, c.args);
    if (c.url) {
      EXPECT_EQ(reply["url"], *c.url) << c.args.dump();
      EXPECT_FALSE(reply.contains("last_event"));
    } else {
      EXPECT_EQ(reply, (Json{{"error", "Pass day as YYYY-MM-DD and the account email."}})) << c.args.dump();
    }
  }
}

}  // namespace
}  // namespace zanvel::calendar::ops_create
