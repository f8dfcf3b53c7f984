#include "core/calendar/selftest_accounts.h"

#include <fstream>

#include <boost/asio/this_coro.hpp>

#include "core/calendar/accounts.h"
#include "core/calendar/event_time.h"
#include "core/calendar/gate.h"
#include "core/calendar/selftest_browser.h"
#include "core/calendar/selftest_mock.h"
#include "core/calendar/selftest_support.h"
#include "core/calendar/sign_in.h"
#include "core/http/client.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest_accounts {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;
using selftest::Checks;
using selftest::ManualClock;

const std::string kFirstDomain = "first.example";
const std::string kSecondDomain = "second.example";
const std::string kPrimary = "pat@first.example";
const std::string kSecond = "pat@second.example";
const std::string kOutside = "lee@third.example";
const std::string kSignIn = "kim@second.example";
const std::string kFirstClient = "client-01";
const std::string kSecondClient = "client-02";
const std::string kPrimaryRefresh = "rt-1";
const std::string kSecondRefresh = "rt-2";
const std::string kFileClient = "file-clien";
const std::string kFileSecret = "file-secret-14";

Json timed(const std::string& id, const std::string& title, const std::string& start, const std::string& end) {
  return Json{{"id", id}, {"summary", title}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

mock::MockGoogleState seed() {
  mock::MockGoogleState state;
  state.code_grant_account = kSignIn;
  state.tokens[mock::minted_access_token(kPrimaryRefresh)] = kPrimary;
  state.tokens[mock::minted_access_token(kSecondRefresh)] = kSecond;
  state.events[kPrimary]["pp1"] = timed("pp1", "Gym", "2026-12-10T08:30:00Z", "2026-12-10T09:00:00Z");
  state.events[kSecond]["mm1"] = timed("mm1", "Team standup", "2026-12-10T08:00:00Z", "2026-12-10T08:15:00Z");
  return state;
}

bool text_has(const Json& reply, const char* key, const std::string& part) {
  return reply.is_object() && reply.contains(key) && reply[key].is_string() &&
         reply[key].get<std::string>().find(part) != std::string::npos;
}

std::string text_at(const Json& value, const char* pointer) {
  const Json::json_pointer path(pointer);
  if (!value.is_object() || !value.contains(path) || !value[path].is_string()) return {};
  return value[path].get<std::string>();
}

std::vector<std::string> ids(const Json& reply) {
  std::vector<std::string> out;
  if (!reply.is_object() || !reply.contains("events") || !reply["events"].is_array()) return out;
  for (const auto& event : reply["events"]) {
    if (event.is_object() && event.contains("id") && event["id"].is_string()) out.push_back(event["id"]);
  }
  return out;
}

Json day_args() { return Json{{"day", "2026-12-10"}}; }
Json day_on(const std::string& account) { return Json{{"day", "2026-12-10"}, {"account", account}}; }
Json rename_args() { return Json{{"id", "pp1"}, {"title", "Gym class"}}; }
Json last_args() { return Json{{"last", true}}; }
Json move_args() { return Json{{"id", "mm1"}, {"account", kSecond}, {"start", "2026-12-10T09:00"}}; }
Json booking_args() { return Json{{"title", "Board prep"}, {"start", "2026-12-11T10:00"}, {"account", kSecond}}; }

asio::awaitable<void> tool_steps(Checks& checks, CalendarContext& service, const mock::MockGoogle& google,
                                 ManualClock& clock, agent::CalendarTimeCell& turns) {
  const Json both = co_await service.mutate("calendar_find", day_args());
  checks.check(oauth::connected_accounts(service) == std::vector<std::string>{kSecond, kPrimary}, "both accounts connected");
  const auto refreshed = google.snapshot().refresh_clients;
  checks.check(refreshed.contains(kPrimaryRefresh) && refreshed.at(kPrimaryRefresh) == kFirstClient &&
                   refreshed.contains(kSecondRefresh) && refreshed.at(kSecondRefresh) == kSecondClient,
               "each account uses its Workspace's client");
  checks.check(ids(both) == std::vector<std::string>{"mm1", "pp1"} && both.contains("note"), "found on both, labelled");
  const Json named = co_await service.mutate("calendar_find", day_on(kSecond));
  checks.check(text_at(named, "/events/0/id") == "mm1", "a named calendar searches only that one");
  const Json outside = co_await service.mutate("calendar_find", day_on(kOutside));
  checks.check(text_has(outside, "error", "isn't connected"), "unknown account refused");
  const Json renamed = co_await service.mutate("calendar_change", rename_args());
  checks.check(text_has(renamed, "done", kFirstDomain + " calendar"), "read-back names the calendar");
  const Json last = co_await service.mutate("calendar_find", last_args());
  checks.check(text_at(last, "/events/0/account") == kPrimary, "\"change it\" remembers the account");

  (void)co_await service.mutate("calendar_change", move_args());
  selftest::user_says_yes(clock, turns);
  const Json moved = co_await service.mutate("calendar_change", move_args());
  checks.check(moved.contains("done"), "mm1 moved on " + kSecondDomain + " after a yes");

  const Json asked = co_await service.create_event(booking_args());
  checks.check(text_has(asked, "ask", "on your " + kSecondDomain + " calendar"),
               "booking read-back names " + kSecondDomain);
  selftest::user_says_yes(clock, turns);
  const Json booked = co_await service.create_event(booking_args());
  const auto state = google.snapshot();
  checks.check(booked.contains("done") && state.events.at(kSecond).size() == 2 && state.events.at(kPrimary).size() == 1,
               "saved on " + kSecondDomain + " only");
}

asio::awaitable<void> account_steps(Checks& checks, CalendarContext& service, const mock::MockGoogle& google,
                                    const std::filesystem::path& home) {
  (void)co_await gate::disconnect(service, kSecond);
  checks.check(google.snapshot().revoked_tokens == std::vector<std::string>{kSecondRefresh} &&
                   oauth::connected_accounts(service) == std::vector<std::string>{kPrimary},
               kSecondDomain + " disconnected and revoked, " + kFirstDomain + " kept");
  const auto rows = oauth::account_statuses(service);
  checks.check(rows.size() == 2 && rows[0].account == kPrimary && rows[0].domain == kFirstDomain && rows[0].connected &&
                   !rows[1].account && rows[1].domain == kSecondDomain && !rows[1].connected,
               "rows");
  const Json signed_in = co_await oauth::connect_account(service, std::nullopt, kSecondDomain);
  const auto connected = oauth::connected_accounts(service);
  checks.check(text_at(signed_in, "/done") == "Google Calendar " + kSignIn + " is connected." &&
                   std::ranges::find(connected, kSignIn) != connected.end(),
               "browser PKCE sign-in connects " + kSecondDomain);

  const auto file = home / "zanvel-google-client.json";
  std::ofstream(file) << Json{{"installed", {{"client_id", kFileClient}, {"client_secret", kFileSecret}}}}.dump();
  const auto saved = oauth::set_google_client(*service.secrets, {file.string(), "Second.example"});
  service.secrets->reload();
  const auto domains = oauth::split_list(service.secrets->get(kClientDomainsKey).value_or(""));
  checks.check(saved.saved && service.secrets->get(secret_name(kClientIdPrefix, kSecondDomain)) == kFileClient &&
                   std::ranges::find(domains, kSecondDomain) != domains.end(),
               "set-google-client saves the client for " + kSecondDomain);
  std::filesystem::remove(file);
  const auto refused = oauth::set_google_client(*service.secrets, {file.string()});
  checks.check(!refused.saved, "missing domain refused");
}

}  // namespace

asio::awaitable<bool> run(zanvel::selftest::SelftestContext context) {
  auto start = selftest::start_at("2026-12-02T12:00:00Z", context.home);
  if (!start) co_return false;
  auto& store = start->store;
  auto& clock = start->clock;
  auto& turns = start->turns;
  (void)store->set(secret_name(kClientIdPrefix, kFirstDomain), kFirstClient);
  (void)store->set(secret_name(kRefreshPrefix, kPrimary), kPrimaryRefresh);
  (void)store->set(secret_name(kClientIdPrefix, kSecondDomain), kSecondClient);
  (void)store->set(kClientDomainsKey, kSecondDomain + "," + kFirstDomain);
  (void)store->set(secret_name(kRefreshPrefix, kSecond), kSecondRefresh);
  (void)store->set(kAccountsKey, kSecond + "," + kPrimary);
  const auto executor = co_await asio::this_coro::executor;
  auto google = mock::MockGoogle::start(executor, seed());
  if (!google) co_return false;

  CalendarContext service;
  selftest::serve_from(service, *start, google->endpoints(), executor);
  service.browser = std::make_shared<mock::RedirectBrowser>(executor);

  Checks checks("calendar-accounts");
  co_await tool_steps(checks, service, *google, *clock, *turns);
  co_await account_steps(checks, service, *google, context.home);
  (void)store->set(secret_name(kClientIdPrefix, kSecondDomain), "");
  (void)store->set(secret_name(kClientSecretPrefix, kSecondDomain), "");
  (void)store->set(kClientDomainsKey, "");
  co_return checks.ok();
}

}  // namespace zanvel::calendar::selftest_accounts
