#include "core/calendar/selftest_calendar.h"

#include <cstdio>

#include <boost/asio/this_coro.hpp>

#include "core/calendar/change.h"
#include "core/calendar/context.h"
#include "core/calendar/event_time.h"
#include "core/calendar/find.h"
#include "core/calendar/selftest_calendar_extra.h"
#include "core/calendar/selftest_mock.h"
#include "core/calendar/selftest_support.h"
#include "core/http/client.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest_calendar {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

using selftest_calendar_extra::kAccount;
using selftest_calendar_extra::kMeetLink;
using selftest_calendar_extra::kSamAddress;
constexpr std::string_view kDomain = "example.com";
constexpr std::string_view kRefresh = "refresh";
constexpr std::string_view kStart = "2026-12-02T12:00:00Z";

using selftest::Checks;
using selftest::ManualClock;

Json timed(std::string_view id, std::string_view title, std::string_view start, std::string_view end, bool zoned) {
  Json event{{"id", id}, {"summary", title}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
  if (zoned) {
    event["start"]["timeZone"] = "Europe/London";
    event["end"]["timeZone"] = "Europe/London";
  }
  return event;
}

mock::MockGoogleState seed_mock_state() {
  mock::MockGoogleState state;
  state.tokens[mock::minted_access_token(kRefresh)] = std::string(kAccount);
  const Json me{{"email", kAccount}, {"self", true}};
  Json gym = timed("gym", "Prepare for a meeting", "2026-12-10T08:30:00Z", "2026-12-10T09:00:00Z", true);
  gym["attendees"] = Json::array({me});
  Json sam = timed("sam", "Coffee with Sam", "2026-12-07T15:00:00Z", "2026-12-07T15:30:00Z", false);
  sam["attendees"] = Json::array(
      {me, Json{{"email", kSamAddress}, {"displayName", "Sam"}, {"responseStatus", "tentative"}, {"organizer", true}}});
  sam["organizer"] = Json{{"email", kSamAddress}, {"displayName", "Sam"}};
  sam["location"] = "Monmouth, Borough";
  sam["hangoutLink"] = kMeetLink;
  sam["description"] = "<p>Agenda:</p><ul><li>Q1 plan &amp; budget</li></ul>";
  auto& calendar = state.events[std::string(kAccount)];
  calendar["gym"] = gym;
  calendar["sam"] = sam;
  calendar["sync"] = timed("sync", "Weekly sync", "2026-12-07T15:00:00Z", "2026-12-07T15:45:00Z", false);
  return state;
}

bool has(const Json& reply, const char* key) { return reply.is_object() && reply.contains(key); }

std::string text_at(const Json& value, const char* pointer) {
  const Json::json_pointer path(pointer);
  if (!value.is_object() || !value.contains(path) || !value[path].is_string()) return {};
  return value[path].get<std::string>();
}

// The "gym" event as stored and the last request, copied under the mock's lock.
struct Seen {
  Json gym;
  std::optional<mock::MockRequest> last;
};

Seen seen(const mock::MockGoogle& google) {
  const auto state = google.snapshot();
  Seen out;
  const auto calendar = state.events.find(std::string(kAccount));
  if (calendar != state.events.end() && calendar->second.contains("gym")) out.gym = calendar->second.at("gym");
  if (!state.requests.empty()) out.last = state.requests.back();
  return out;
}

Json move_args(const char* start) { return Json{{"id", "gym"}, {"start", start}}; }
Json rename_args() { return Json{{"id", "gym"}, {"title", "Gym"}}; }
Json last_args() { return Json{{"last", true}}; }

asio::awaitable<void> steps(Checks& checks, CalendarContext& service, const mock::MockGoogle& google,
                            ManualClock& clock, agent::CalendarTimeCell& turns) {
  const Json found = co_await service.mutate("calendar_find", last_args());
  checks.check(text_at(found, "/events/0/id") == "gym", "\"change it\" finds the event the form made");

  const Json renamed = co_await service.mutate("calendar_change", rename_args());
  const Seen after_rename = seen(google);
  checks.check(has(renamed, "done") && text_at(after_rename.gym, "/summary") == "Gym", "a rename with no guests saves at once");
  checks.check(after_rename.last && after_rename.last->query.find("sendUpdates=none") != std::string::npos,
               "a rename sends no email");
  checks.check(!(after_rename.last && after_rename.last->body && after_rename.last->body->is_object() &&
                 after_rename.last->body->contains("start")),
               "a rename leaves the time alone");

  const Json move = move_args("2026-12-10T10:00");
  const Json asked = co_await service.mutate("calendar_change", move);
  checks.check(has(asked, "ask") && !has(asked, "done"), "a move asks first");
  const Json again = co_await service.mutate("calendar_change", move);
  checks.check(!has(again, "done"), "calling again without the user speaking still doesn't move it");

  selftest::user_says_yes(clock, turns);
  const Json moved = co_await service.mutate("calendar_change", move);
  const Seen after_move = seen(google);
  const std::string start = text_at(after_move.gym, "/start/dateTime");
  const std::string end = text_at(after_move.gym, "/end/dateTime");
  checks.check(has(moved, "done") && start.size() >= 19 && start.starts_with("2026-12-10T10:00:00") && end.size() >= 19 &&
                   end.starts_with("2026-12-10T10:30:00"),
               "after a yes it moves to 10:00 and keeps 30 minutes");
  const Json other = co_await service.mutate("calendar_change", move_args("2026-12-10T11:00"));
  checks.check(has(other, "ask"), "a different move asks again");
}

}  // namespace

asio::awaitable<bool> run(zanvel::selftest::SelftestContext context) {
  auto start = selftest::start_at(kStart, context.home);
  if (!start) co_return false;
  selftest::seed_account(*start->store, std::string(kAccount), std::string(kDomain), std::string(kRefresh));
  const auto executor = co_await asio::this_coro::executor;
  auto google = mock::MockGoogle::start(executor, seed_mock_state());
  if (!google) co_return false;

  CalendarContext service;
  selftest::serve_from(service, *start, google->endpoints(), executor);
  auto& clock = start->clock;
  auto& turns = start->turns;
  remember_booking(service, Booking{"Prepare for a meeting", std::string(kAccount), *event::parse_rfc3339("2026-12-10T08:30:00Z")});

  Checks checks("google-calendar");
  co_await steps(checks, service, *google, *clock, *turns);
  co_await selftest_calendar_extra::run(checks, service, *google, *clock, *turns);
  co_return checks.ok();
}

}  // namespace zanvel::calendar::selftest_calendar
