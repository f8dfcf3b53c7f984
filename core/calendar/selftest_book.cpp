#include "core/calendar/selftest_book.h"

#include <boost/asio/this_coro.hpp>

#include "core/calendar/create.h"
#include "core/calendar/find.h"
#include "core/calendar/selftest_mock.h"
#include "core/calendar/selftest_support.h"
#include "core/http/client.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest_book {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;
using selftest::Checks;
using selftest::ManualClock;

const std::string kAccount = "me@example.com";
const std::string kDomain = "example.com";
const std::string kSam = "sam@example.org";
const std::string kRefresh = "refresh";

Json booking(const char* title, const char* start) { return Json{{"title", title}, {"start", start}, {"account", kAccount}}; }
Json gym() { return booking("Gym", "2026-12-10T08:30"); }
Json lunch() { return booking("Lunch with Max", "2026-12-03T13:00"); }
Json lunch_corrected() { return booking("Lunch with Max", "2026-12-03T13:30"); }
Json coffee() {
  Json args = booking("Coffee with Sam", "2026-12-07T15:00");
  args["guests"] = kSam;
  return args;
}
Json coffee_quietly() {
  Json args = coffee();
  args["notify"] = false;
  return args;
}
Json dentist() {
  Json args = booking("Dentist", "2026-12-14T10:00");
  args["location"] = "Harley Street";
  return args;
}
Json call_abroad() {
  return Json{{"title", "Call"}, {"start", "2026-12-07T10:00"}, {"account", kSam}, {"time_zone", "America/New_York"}};
}
Json old() { return booking("Old", "2026-12-01T10:00"); }

bool has(const Json& reply, const char* key) { return reply.is_object() && reply.contains(key); }

std::string text(const Json& reply, const char* key) {
  return reply.is_object() && reply.contains(key) && reply[key].is_string() ? reply[key].get<std::string>()
                                                                           : std::string();
}

std::size_t count_posts(const mock::MockGoogle& google) {
  const auto requests = google.snapshot().requests;
  return std::ranges::count_if(requests, [](const mock::MockRequest& request) { return request.method == "POST"; });
}

std::optional<mock::MockRequest> first_post(const mock::MockGoogle& google) {
  for (auto& request : google.snapshot().requests) {
    if (request.method == "POST") return request;
  }
  return std::nullopt;
}

std::string pointer_text(const std::optional<Json>& body, const char* pointer) {
  const Json::json_pointer path(pointer);
  if (!body || !body->is_object() || !body->contains(path) || !(*body)[path].is_string()) return {};
  return (*body)[path].get<std::string>();
}

struct Harness {
  Checks checks{"calendar-book"};
  CalendarContext& service;
  const mock::MockGoogle& google;
  ManualClock& clock;
  agent::CalendarTimeCell& turns;
  void user_speaks() { selftest::user_says_yes(clock, turns); }
};

asio::awaitable<void> gym_steps(Harness& h) {
  const Json asked = co_await h.service.create_event(gym());
  h.checks.check(text(asked, "ask") == "Gym, Thursday 10 December, 8:30 to 9:00. Save it?", "read-back");
  h.checks.check(count_posts(h.google) == 0, "nothing saved on the first call");
  const Json again = co_await h.service.create_event(gym());
  h.checks.check(!has(again, "done") && count_posts(h.google) == 0, "no save without the user speaking");
  h.user_speaks();
  const Json saved = co_await h.service.create_event(gym());
  h.checks.check(has(saved, "done") && count_posts(h.google) == 1, "saved after a yes");
  const auto post = first_post(h.google);
  const std::optional<Json> body = post ? post->body : std::nullopt;
  h.checks.check(body && body->is_object() && pointer_text(body, "/summary") == "Gym" && !body->contains("description") &&
                     !body->contains("attendees"),
                 "title Gym, no description, no guests");
  h.checks.check(pointer_text(body, "/start/dateTime") == "2026-12-10T08:30:00Z" &&
                     pointer_text(body, "/end/dateTime") == "2026-12-10T09:00:00Z",
                 "8:30 to 9:00 London");
  h.checks.check(post && post->query.find("sendUpdates=none") != std::string::npos, "no email");
  const auto last = last_event(h.service);
  h.checks.check(last && last->id == "new1", "remembered for \"change it\"");
}

asio::awaitable<void> run_follow_ups(Harness& h) {
  (void)co_await h.service.create_event(lunch());
  h.user_speaks();
  const Json corrected = co_await h.service.create_event(lunch_corrected());
  h.checks.check(text(corrected, "ask").find("13:30") != std::string::npos && count_posts(h.google) == 1,
                 "a correction reads back the new time");
  h.user_speaks();
  (void)co_await h.service.create_event(lunch_corrected());
  h.checks.check(count_posts(h.google) == 2, "saved at 13:30 after a yes");

  const Json coffee_asked = co_await h.service.create_event(coffee());
  const std::string question = text(coffee_asked, "ask");
  h.checks.check(question.find("with " + kSam) != std::string::npos && question.find("send them an email") != std::string::npos,
                 "asks about the invitation");
  h.user_speaks();
  const Json held = co_await h.service.create_event(coffee());
  h.checks.check(!has(held, "done") && count_posts(h.google) == 2, "with a guest it needs notify");
  const Json quiet = co_await h.service.create_event(coffee_quietly());
  h.checks.check(has(quiet, "done") && count_posts(h.google) == 3, "a no saves with Sam on it and no email");

  (void)co_await h.service.create_event(dentist());
  h.user_speaks();
  (void)co_await h.service.create_event(dentist());

  const Json abroad = ops_create::create_reply(call_abroad(), now_timestamp(h.service), h.service.time_zone);
  h.checks.check(text(abroad, "say") == "Call, Monday 7 December, 10:00 to 10:30 America/New_York time.",
                 "zone said when not local");
  const Json past = co_await h.service.create_event(old());
  h.checks.check(has(past, "error"), "past start still refused");
}

}  // namespace

asio::awaitable<bool> run(zanvel::selftest::SelftestContext context) {
  auto start = selftest::start_at("2026-12-02T12:00:00Z", context.home);
  if (!start) co_return false;
  selftest::seed_account(*start->store, kAccount, kDomain, kRefresh);
  mock::MockGoogleState state;
  state.tokens[mock::minted_access_token(kRefresh)] = kAccount;
  const auto executor = co_await asio::this_coro::executor;
  auto google = mock::MockGoogle::start(executor, std::move(state));
  if (!google) co_return false;

  CalendarContext service;
  selftest::serve_from(service, *start, google->endpoints(), executor);
  Harness harness{.service = service, .google = *google, .clock = *start->clock, .turns = *start->turns};
  co_await gym_steps(harness);
  co_await run_follow_ups(harness);
  co_return harness.checks.ok();
}

}  // namespace zanvel::calendar::selftest_book
