#include "core/calendar/selftest_calendar_extra.h"

#include "core/calendar/accounts.h"
#include "core/calendar/browser.h"
#include "core/calendar/gate.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest_calendar_extra {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

bool has(const Json& reply, const char* key) { return reply.is_object() && reply.contains(key); }

Json first_event(const Json& reply) {
  const Json::json_pointer path("/events/0");
  return reply.is_object() && reply.contains(path) ? reply[path] : Json();
}

Json member(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) ? object[key] : Json();
}

Json by_guest() { return Json{{"guest", "sam"}, {"day", "2026-12-07"}}; }
Json move_sam() { return Json{{"id", "sam"}, {"start", "2026-12-07T15:30"}}; }
Json move_sam_quietly() { return Json{{"id", "sam"}, {"start", "2026-12-07T15:30"}, {"notify", false}}; }
Json rename_sam() { return Json{{"id", "sam"}, {"title", "Coffee"}}; }
Json delete_gym() { return Json{{"id", "gym"}}; }
Json day_seven() { return Json{{"day", "2026-12-07"}}; }
Json last_args() { return Json{{"last", true}}; }

void describe_checks(selftest::Checks& checks, const Json& event) {
  const std::string sam(kSamAddress);
  checks.check(member(event, "id") == "sam", "found by guest name");
  checks.check(member(event, "guests") == Json::array({"Sam (" + sam + "), maybe, organizer"}) &&
                   member(event, "organizer") == "Sam (" + sam + ")",
               "guests carry name, email and reply");
  checks.check(member(event, "location") == "Monmouth, Borough" && member(event, "call_link") == kMeetLink,
               "location and call link");
  checks.check(member(event, "description") == "Agenda:\nQ1 plan & budget", "description as plain text");
}

}  // namespace

bool has_google_client(secrets::SecretStore& secrets) {
  return !oauth::split_list(secrets.get(kClientDomainsKey).value_or("")).empty();
}

asio::awaitable<void> run(selftest::Checks& checks, CalendarContext& service, const mock::MockGoogle& google,
                          selftest::ManualClock& clock, agent::CalendarTimeCell& turns) {
  const std::string account(kAccount);
  describe_checks(checks, first_event(co_await service.mutate("calendar_find", by_guest())));

  const Json asked = co_await service.mutate("calendar_change", move_sam());
  checks.check(has(asked, "ask") && asked["ask"].is_string() &&
                   asked["ask"].get<std::string>().find(kSamAddress) != std::string::npos,
               "the question names the guest");
  selftest::user_says_yes(clock, turns);
  const Json unanswered = co_await service.mutate("calendar_change", move_sam());
  checks.check(!has(unanswered, "done") && has(unanswered, "error"), "with a guest it needs notify before saving");
  const Json quiet = co_await service.mutate("calendar_change", move_sam_quietly());
  checks.check(has(quiet, "done"), "a no saves without emailing Sam");
  const Json renamed = co_await service.mutate("calendar_change", rename_sam());
  checks.check(has(renamed, "ask"), "even a rename asks when there are guests");

  const Json delete_asked = co_await service.mutate("calendar_delete", delete_gym());
  checks.check(has(delete_asked, "ask"), "delete asks first");
  selftest::user_says_yes(clock, turns);
  const Json deleted = co_await service.mutate("calendar_delete", delete_gym());
  const auto events = google.snapshot().events;
  const auto calendar = events.find(account);
  checks.check(has(deleted, "done") && calendar != events.end() && !calendar->second.contains("gym"), "deleted after a yes");

  const Json day = co_await service.mutate("calendar_find", day_seven());
  checks.check(member(day, "events").is_array() && member(day, "events").size() == 2 && has(day, "note"),
               "two events that day: both listed with a note to ask");

  checks.check(!oauth::connected_accounts(service).empty() && has_google_client(*service.secrets),
               "connected before disconnect");
  (void)co_await gate::disconnect(service, account);
  checks.check(oauth::connected_accounts(service).empty() && has_google_client(*service.secrets),
               "disconnect clears the sign-in, keeps the client");
  const Json unconnected = co_await service.mutate("calendar_find", last_args());
  checks.check(member(unconnected, "error").is_string() &&
                   member(unconnected, "error").get<std::string>().find("calendar_day") != std::string::npos,
               "not connected says to use calendar_day");
  checks.check(browser::day_url("2026-12-10", "Me@Example.com") ==
                   "https://calendar.google.com/calendar/r/day/2026/12/10?authuser=me%40example.com",
               "day link");
  checks.check(!browser::day_url("10 Dec", kSamAddress), "bad day refused");
}

}  // namespace zanvel::calendar::selftest_calendar_extra
