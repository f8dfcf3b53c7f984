#include "core/calendar/summary.h"

#include <gtest/gtest.h>

namespace zanvel::calendar::summary {
namespace {

TEST(CalendarDescriptionText, TagsEntitiesAndBlanksAreCleanedInOrder) {
  struct Case {
    std::string html;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"<p>Agenda:</p><ul><li>Q1 plan &amp; budget</li></ul>", "Agenda:\nQ1 plan & budget"},
      {"&amp;lt;", "&lt;"},
      {"<SCRIPT type=x>alert(1)</script>Hi<BR>there", "Hi\nthere"},
      {"<style>a{}</svg>b", "b"},
      {"a<BR/>b<br >c<br/ >d", "a\nb\ncd"},
      {"x</h7>y</H2>z", "xy\nz"},
      {"a < b", "a < b"},
      {"a <> c", "a <> c"},
      {"a < b <> c", "a c"},
      {"one&nbsp;&nbsp; two", "one two"},
      {"&lt;b&gt; &quot;q&quot; &#39;s&#39; &AMP; &copy;", "<b> \"q\" 's' &AMP; &copy;"},
      {"  <p>a</p>\n\n   \n  <p>b</p>\n \t\n\n c  ", "a\n\nb\n\nc"},
      {"a\n  b", "a\n b"},
      {"", ""},
      {"<p> </p>\n\t", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(CalendarGuests, SelfAndRoomsAreNotGuestsAndMatchesReadAddressOrName) {
  const Json event = {{"attendees",
                       {{{"email", "me@x.com"}, {"self", true}, {"displayName", "Samuel Me"}},
                        {{"email", "room@x.com"}, {"resource", true}},
                        {{"email", 5}, {"displayName", "Sam Stone"}},
                        {{"email", "ALEX@y.org"}, {"self", "true"}}}}};
  EXPECT_EQ(guests(event).size(), 2U);
  EXPECT_TRUE(has_guest(event, "sam"));
  EXPECT_TRUE(has_guest(event, "alex@y"));
  EXPECT_FALSE(has_guest(event, "samuel me"));
  EXPECT_FALSE(has_guest(event, "room"));
  EXPECT_FALSE(has_guest(Json{{"organizer", {{"email", "sam@x.com"}}}}, "sam")) << "an organizer is not a guest";
}

TEST(CalendarDescribe, TimedEventWithGuestsOrganizerLinkAndDescription) {
  const Json event = {
      {"id", "e1"},
      {"summary", "Plan"},
      {"start", {{"dateTime", "2026-12-10T10:00:00Z"}}},
      {"end", {{"dateTime", "2026-12-10T10:30:00Z"}}},
      {"attendees",
       {{{"email", "sam@x.com"}, {"displayName", "Sam"}, {"responseStatus", "tentative"}, {"organizer", true}},
        {{"email", "kim@x.com"}, {"responseStatus", "needsAction"}},
        {{"email", "me@x.com"}, {"self", true}}}},
      {"organizer", {{"email", "sam@x.com"}, {"displayName", "Sam"}}},
      {"location", "Room 1"},
      {"hangoutLink", "https://meet.example/abc"},
      {"conferenceData", {{"entryPoints", {{{"entryPointType", "video"}, {"uri", "https://other.example"}}}}}},
      {"description", std::string(1501, 'x')},
  };
  const Json described = describe_event(event, "me@x.com", event::utc(), LastEvent{"e1", "Plan", "me@x.com"});
  EXPECT_EQ(described["when"], "Thursday 10 December 2026, 10:00 to 10:30, UTC time");
  EXPECT_EQ(described["minutes"], 30);
  EXPECT_EQ(described["guests"], (Json{"Sam (sam@x.com), maybe, organizer", "kim@x.com, no reply"}));
  EXPECT_EQ(described["organizer"], "Sam (sam@x.com)");
  EXPECT_EQ(described["location"], "Room 1");
  EXPECT_EQ(described["call_link"], "https://meet.example/abc");
  EXPECT_EQ(described["description"], std::string(1500, 'x') + "\u2026");
  EXPECT_EQ(described["last_touched"], true);
  EXPECT_FALSE(describe_event(event, "other@x.com", event::utc(), LastEvent{"e1", "Plan", "me@x.com"})
                   .contains("last_touched"));
}

TEST(CalendarDescribe, AllDayBareAndOddEvents) {
  const Json all_day = {{"start", {{"date", "2026-12-10"}}},
                        {"organizer", {{"email", "me@x.com"}, {"self", true}}},
                        {"conferenceData",
                         {{"entryPoints",
                           {{{"entryPointType", "phone"}, {"uri", "tel:1"}}, {{"entryPointType", "video"}, {"uri", "v"}}}}}},
                        {"description", std::string(1500, 'y')},
                        {"attendees", {{{"email", "me@x.com"}, {"self", true}}}}};
  const Json described = describe_event(all_day, "me@x.com", event::utc(), std::nullopt);
  EXPECT_EQ(described, (Json{{"id", ""},
                             {"account", "me@x.com"},
                             {"title", "(no title)"},
                             {"when", "all day 2026-12-10"},
                             {"call_link", "v"},
                             {"description", std::string(1500, 'y')}}));
  const Json backwards = {{"summary", ""},
                          {"start", {{"dateTime", "2026-12-10T10:00:00Z"}}},
                          {"end", {{"dateTime", "2026-12-10T09:29:00Z"}}},
                          {"description", "<p></p>"}};
  const Json odd = describe_event(backwards, "a", event::utc(), std::nullopt);
  EXPECT_EQ(odd["title"], "");
  EXPECT_EQ(odd["minutes"], -31);
  EXPECT_FALSE(odd.contains("description"));
}

}  // namespace
}  // namespace zanvel::calendar::summary
