#include "core/calendar/selftest_live.h"

#include <algorithm>
#include <cstdio>

#include "core/calendar/accounts.h"
#include "core/calendar/find.h"
#include "core/calendar/http.h"
#include "core/calendar/selftest_support.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest_live {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;
using std::chrono::seconds;

constexpr std::string_view kTitle = "Zanvel test";
constexpr std::string_view kRenamed = "Zanvel test renamed";

void line(const std::string& text) {
  std::printf("google-calendar-live: %s\n", text.c_str());
  std::fflush(stdout);
}

std::string text_at(const Json& value, const char* pointer) {
  const Json::json_pointer path(pointer);
  if (!value.is_object() || !value.contains(path) || !value[path].is_string()) return {};
  return value[path].get<std::string>();
}

bool lists_id(const Json& reply, const std::string& id) {
  if (!reply.is_object() || !reply.contains("events") || !reply["events"].is_array()) return false;
  return std::ranges::any_of(reply["events"], [&](const Json& event) { return text_at(event, "/id") == id; });
}

// The booking without questions: title, start and end in the context's zone, no email.
Json plain_body(event::Timestamp start, event::Timestamp end, event::Zone zone) {
  const std::string name = event::zone_name(zone);
  return Json{{"summary", kTitle},
              {"start", {{"dateTime", event::timestamp_text(start, zone)}, {"timeZone", name}}},
              {"end", {{"dateTime", event::timestamp_text(end, zone)}, {"timeZone", name}}}};
}

http::Pairs no_email() { return {{"sendUpdates", "none"}}; }
Json find_args(const std::string& date) { return Json{{"query", kTitle}, {"day", date}}; }
Json rename_args(const std::string& id) { return Json{{"id", id}, {"title", kRenamed}}; }
Json move_args(const std::string& id, const std::string& date) { return Json{{"id", id}, {"start", date + "T10:00"}}; }
Json last_args() { return Json{{"last", true}}; }
Json delete_args(const std::string& id) { return Json{{"id", id}}; }

void say_yes(agent::CalendarTimeCell& turns, std::chrono::milliseconds after) {
  turns.record({std::chrono::system_clock::now() + after, "yes", std::string(agent::kVoiceConversation)});
}

// Whatever is left of the test event: by its id, else every event of that day with its titles.
asio::awaitable<void> clean_up(CalendarContext& service, const std::string& account, const std::string& id,
                               event::Timestamp day_start) {
  std::vector<std::string> ids;
  if (!id.empty()) {
    ids.push_back(id);
  } else {
    auto listed = co_await http::list_events(service, account, day_start, day_start + seconds(86400), std::string(kTitle));
    for (const auto& event : listed.value_or(std::vector<Json>{})) {
      const std::string title = text_at(event, "/summary");
      if (title == kTitle || title == kRenamed) ids.push_back(text_at(event, "/id"));
    }
  }
  for (const auto& leftover : ids) {
    if (leftover.empty()) continue;
    (void)co_await http::authorized_request(service, account, "DELETE", "events/" + http::url_encode_component(leftover),
                                            no_email(), std::nullopt);
  }
}

asio::awaitable<bool> live_run(CalendarContext& service, agent::CalendarTimeCell& turns) {
  const auto accounts = oauth::connected_accounts(service);
  if (accounts.empty()) {
    line("not connected");
    co_return false;
  }
  const std::string account = accounts.front();
  const event::Zone zone = service.time_zone ? service.time_zone : event::utc();
  const std::string date = event::timestamp_text(now_timestamp(service) + seconds(86400), zone).substr(0, 10);
  const auto start = event::parse_time(date + "T09:00", zone, false);
  const auto midnight = event::parse_time(date + "T00:00", zone, false);
  if (!start || !midnight) co_return false;
  Json body = plain_body(*start, *start + std::chrono::minutes(30), zone);
  auto booked = co_await http::authorized_request(service, account, "POST", "events", no_email(), std::move(body));
  if (!booked) {
    line("could not create the test event: " + booked.error().message);
    co_return false;
  }
  selftest::Checks checks("google-calendar-live");
  const std::string id = text_at(*booked, "/id");
  checks.check(!id.empty(), "test event created");
  checks.check(lists_id(co_await service.mutate("calendar_find", find_args(date)), id), "found by title and day");
  checks.check((co_await service.mutate("calendar_change", rename_args(id))).contains("done"), "renamed at once");
  const Json move = move_args(id, date);
  checks.check((co_await service.mutate("calendar_change", move)).contains("ask"), "move asks first");
  say_yes(turns, std::chrono::milliseconds(1));
  const Json moved = co_await service.mutate("calendar_change", move);
  checks.check(text_at(moved, "/event/when").find("10:00 to 10:30") != std::string::npos, "moved to 10:00, still 30 minutes");
  checks.check(text_at(co_await service.mutate("calendar_find", last_args()), "/events/0/id") == id, "\"change it\" finds it");
  (void)co_await service.mutate("calendar_delete", delete_args(id));
  say_yes(turns, std::chrono::milliseconds(2));
  const bool deleted = (co_await service.mutate("calendar_delete", delete_args(id))).contains("done");
  checks.check(deleted, "deleted");
  if (!deleted) co_await clean_up(service, account, id, *midnight);
  co_return checks.ok();
}

}  // namespace

asio::awaitable<bool> run(zanvel::selftest::SelftestContext context) {
  if (std::ranges::find(context.args, "live") == context.args.end()) {
    line("skipped: pass the argument live to run against the connected Google Calendar");
    co_return false;
  }
  auto store = secrets::SecretStore::open(context.home, secrets::StoreMode::Shared);
  auto turns = selftest::voice_turns();
  auto service = make_context(store, turns, nullptr);
  co_return co_await live_run(*service, *turns);
}

}  // namespace zanvel::calendar::selftest_live
