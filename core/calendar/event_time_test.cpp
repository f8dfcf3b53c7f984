#include "core/calendar/event_time.h"

#include <gtest/gtest.h>

namespace zanvel::calendar::event {
namespace {

using Json = nlohmann::json;

Zone zone(const char* name) { return *known_zone(name); }
Timestamp utc_at(const char* text) { return *parse_rfc3339(text); }

TEST(CalendarLocalTimes, ReadTheirFormsInTheZoneAndRefuseTheRest) {
  struct Case {
    const char* text;
    const char* zone;
    bool allow_space;
    std::optional<const char*> utc;
  };
  const std::vector<Case> cases = {
      {"2026-12-10T08:30", "Europe/London", false, "2026-12-10T08:30:00Z"},
      {"2026-06-10T08:30", "Europe/London", false, "2026-06-10T07:30:00Z"},
      {" 2026-12-10T08:30:15\t", "UTC", false, "2026-12-10T08:30:15Z"},
      {"2026-12-10T08:30:15.5", "UTC", false, std::nullopt},
      {"2026-12-10T08:30Z", "UTC", false, std::nullopt},
      {"2026-12-10T08:30+01:00", "UTC", false, std::nullopt},
      {"2026-12-10 08:30", "UTC", false, std::nullopt},
      {"2026-12-10 08:30", "UTC", true, "2026-12-10T08:30:00Z"},
      {"2026-12-10", "UTC", true, std::nullopt},
      {"2026-02-29T10:00", "UTC", false, std::nullopt},
      {"2028-02-29T10:00", "UTC", false, "2028-02-29T10:00:00Z"},
      {"2100-02-29T10:00", "UTC", false, std::nullopt},
      {"2000-02-29T10:00", "UTC", false, "2000-02-29T10:00:00Z"},
      {"2026-12-10T24:00", "UTC", false, std::nullopt},
      {"2026-12-10T08:60", "UTC", false, std::nullopt},
      {"2026-12-10T8:5", "UTC", false, "2026-12-10T08:05:00Z"},
      {"+2026-12-10T08:30", "UTC", false, "2026-12-10T08:30:00Z"},
      {"2026-12-10T08:30:00:00", "UTC", false, std::nullopt},
      {"2026-12--10T08:30", "UTC", false, std::nullopt},
      {"2026-12-10T08:", "UTC", false, std::nullopt},
      {"2026-03-29T01:30", "Europe/London", false, "2026-03-29T01:30:00Z"},
      {"2026-10-25T01:30", "Europe/London", false, "2026-10-25T00:30:00Z"},
      {"2026-03-08T02:30", "America/New_York", false, "2026-03-08T07:30:00Z"},
      {"2026-11-01T01:30", "America/New_York", false, "2026-11-01T05:30:00Z"},
  };
  for (const auto& c : cases) {
    const auto read = parse_time(c.text, zone(c.zone), c.allow_space);
    if (c.utc) {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(timestamp_text(*read, utc()), *c.utc) << c.text << " in " << c.zone;
    } else {
      EXPECT_FALSE(read) << c.text;
    }
  }
}

TEST(CalendarEventSpans, TimedEventsKeepTheirKnownZoneAndAllDayOnesHaveNone) {
  const Zone london = zone("Europe/London");
  const Json timed = {{"start", {{"dateTime", "2026-12-10T08:30:00Z"}, {"timeZone", "America/New_York"}}},
                      {"end", {{"dateTime", "2026-12-10T09:00:00.250-05:00"}}}};
  const auto span = timed_span(timed, london);
  ASSERT_TRUE(span);
  EXPECT_EQ(zone_name(span->zone), "America/New_York");
  EXPECT_EQ(span->start, utc_at("2026-12-10T08:30:00Z"));
  EXPECT_EQ(span->end - utc_at("2026-12-10T14:00:00Z"), std::chrono::milliseconds(250));

  Json unknown = timed;
  unknown["start"]["timeZone"] = "Nowhere/Else";
  EXPECT_EQ(timed_span(unknown, london)->zone, london);
  EXPECT_FALSE(timed_span(Json{{"start", {{"date", "2026-12-10"}}}, {"end", {{"date", "2026-12-11"}}}}, london));
  EXPECT_FALSE(timed_span(Json{{"start", {{"dateTime", "soon"}}}, {"end", {{"dateTime", "2026-12-10T09:00:00Z"}}}}, london));
  EXPECT_FALSE(timed_span(Json::array(), london));
}

TEST(CalendarTimeTexts, SpansTimestampsAndZoneNames) {
  const Zone london = zone("Europe/London");
  EXPECT_EQ(span_text(utc_at("2026-12-10T08:30:00Z"), utc_at("2026-12-10T09:00:00Z"), london),
            "Thursday 10 December 2026, 08:30 to 09:00, Europe/London time");
  EXPECT_EQ(span_text(utc_at("2026-12-07T23:00:00Z"), utc_at("2026-12-08T01:00:00Z"), utc()),
            "Monday 7 December 2026, 23:00 to Tuesday 8 December 2026, 01:00, UTC time");
  EXPECT_EQ(span_text(utc_at("2026-12-07T23:00:00Z"), utc_at("2026-12-08T00:00:00Z"), utc()),
            "Monday 7 December 2026, 23:00 to Tuesday 8 December 2026, 00:00, UTC time");
  EXPECT_EQ(timestamp_text(utc_at("2026-06-10T07:30:00.9Z"), london), "2026-06-10T08:30:00+01:00");
  EXPECT_EQ(timestamp_text(utc_at("2026-12-10T08:30:00Z"), zone("Asia/Kolkata")), "2026-12-10T14:00:00+05:30");
  EXPECT_EQ(timestamp_text(utc_at("2026-12-10T08:30:00Z"), zone("America/St_Johns")), "2026-12-10T05:00:00-03:30");
  EXPECT_EQ(zone_name(utc()), "UTC");
}

}  // namespace
}  // namespace zanvel::calendar::event
