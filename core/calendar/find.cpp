#include "core/calendar/find.h"

#include <algorithm>

#include "core/calendar/accounts.h"
#include "core/calendar/http.h"
#include "core/calendar/summary.h"
#include "core/calendar/tool_reply.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;
using std::chrono::seconds;

constexpr std::size_t kListed = 5;

struct Found {
  Json event;
  std::string account;
};

// Replies are built outside the coroutines: g++ 12 cannot place the string literals of a braced
// initializer in a coroutine frame.
Json events_reply(Json events) { return Json{{"events", std::move(events)}}; }
Json one_event(Json description) { return events_reply(Json::array({std::move(description)})); }
Json nothing_reply(std::string note) { return Json{{"events", Json::array()}, {"note", std::move(note)}}; }

http::Pairs list_pairs(event::Timestamp start, event::Timestamp end, const std::optional<std::string>& query) {
  http::Pairs pairs{{"timeMin", event::timestamp_text(start, event::utc())},
                    {"timeMax", event::timestamp_text(end, event::utc())},
                    {"singleEvents", "true"},
                    {"orderBy", "startTime"},
                    {"maxResults", "25"}};
  if (query) pairs.emplace_back("q", *query);
  return pairs;
}

event::Timestamp sort_key(const Json& event) {
  const auto span = event::timed_span(event, event::utc());
  return span ? span->start : event::Timestamp::min();
}

// The search window, or the argument error.
std::expected<std::pair<event::Timestamp, event::Timestamp>, std::string> window(CalendarContext& context,
                                                                                 const Json& args, event::Zone zone) {
  const auto now = now_timestamp(context);
  event::Timestamp start = now - seconds(86400);
  event::Timestamp end = now + seconds(1209600);
  if (const auto day = ops_find::text_arg(args, "day"); !day.empty()) {
    const auto midnight = event::parse_time(day + "T00:00", zone, false);
    if (!midnight || day.find('T') != std::string::npos) return std::unexpected("day must be YYYY-MM-DD.");
    start = *midnight;
    end = start + seconds(86400);
  }
  if (const auto from = ops_find::text_arg(args, "from"); !from.empty()) {
    const auto read = event::parse_time(from, zone, false);
    if (!read) return std::unexpected("from must be YYYY-MM-DDTHH:MM.");
    start = *read;
  }
  if (const auto to = ops_find::text_arg(args, "to"); !to.empty()) {
    const auto read = event::parse_time(to, zone, false);
    if (!read) return std::unexpected("to must be YYYY-MM-DDTHH:MM.");
    end = *read;
  }
  return std::pair{start, end};
}

std::string lowered_arg(const Json& args, const char* key) { return files::to_lower(ops_find::text_arg(args, key)); }

asio::awaitable<std::expected<Json, CalendarApiError>> pick_up_last(CalendarContext& context, event::Zone zone) {
  if (const auto last = last_event(context)) {
    auto fetched = co_await http::get_event(context, last->account, last->id);
    const bool live = fetched && !(fetched->is_object() && fetched->value("status", Json()) == "cancelled");
    if (live) co_return one_event(summary::describe_event(*fetched, last->account, zone, last));
  }
  const auto slot = booking(context);
  if (!slot) co_return error("Zanvel hasn't made or changed an event this session. Ask which one.");
  const std::string account = files::to_lower(slot->account);
  const auto connected = oauth::connected_accounts(context);
  if (std::ranges::find(connected, account) == connected.end()) {
    co_return error("The event Zanvel opened is on " + account +
                    ", which isn't connected to Zanvel. Offer to connect it, or use calendar_day.");
  }
  auto listed = co_await http::list_events(context, account, slot->start - seconds(60), slot->start + seconds(60),
                                           std::nullopt);
  if (!listed) co_return std::unexpected(listed.error());
  for (const auto& event : *listed) {
    const auto title = event.is_object() ? event.value("summary", Json()) : Json();
    if (!title.is_string() || title.get<std::string>() != slot->title) continue;
    const std::string id = event.value("id", Json()).is_string() ? event["id"].get<std::string>() : std::string();
    LastEvent picked{id, slot->title, account};
    set_last_event(context, picked);
    co_return one_event(summary::describe_event(event, account, zone, picked));
  }
  co_return error("The event Zanvel opened (" + slot->title + ") isn't on the calendar: it may not have been saved.");
}

}  // namespace

std::optional<LastEvent> last_event(CalendarContext& context) {
  const std::lock_guard lock(context.mutex);
  return context.state.last_event;
}

void set_last_event(CalendarContext& context, LastEvent event) {
  const std::lock_guard lock(context.mutex);
  context.state.last_event = std::move(event);
}

std::optional<Booking> booking(CalendarContext& context) {
  const std::lock_guard lock(context.mutex);
  return context.state.booking;
}

void remember_booking(CalendarContext& context, Booking booking) {
  const std::lock_guard lock(context.mutex);
  context.state.booking = std::move(booking);
}

event::Timestamp now_timestamp(CalendarContext& context) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(context.clock());
}

namespace http {

asio::awaitable<std::expected<std::vector<Json>, CalendarApiError>> list_events(CalendarContext& context,
                                                                                 std::string account,
                                                                                 event::Timestamp start,
                                                                                 event::Timestamp end,
                                                                                 std::optional<std::string> query) {
  auto reply = co_await authorized_request(context, std::move(account), "GET", "events", list_pairs(start, end, query),
                                           std::nullopt);
  if (!reply) co_return std::unexpected(reply.error());
  std::vector<Json> live;
  if (!reply->is_object() || !reply->contains("items") || !(*reply)["items"].is_array()) co_return live;
  for (const auto& item : (*reply)["items"]) {
    if (item.is_object() && item.contains("status") && item["status"] == "cancelled") continue;
    live.push_back(item);
  }
  co_return live;
}

}  // namespace http

namespace ops_find {

std::string text_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return {};
  return std::string(files::trim_unicode(args[key].get_ref<const std::string&>()));
}

asio::awaitable<std::expected<Json, CalendarApiError>> call(CalendarContext& context, Json args) {
  const event::Zone zone = zone_of(context);
  if (args.is_object() && args.contains("last") && args["last"] == true) co_return co_await pick_up_last(context, zone);
  const auto connected = oauth::connected_accounts(context);
  std::vector<std::string> accounts = connected;
  if (const auto account = lowered_arg(args, "account"); !account.empty()) {
    if (std::ranges::find(connected, account) == connected.end()) {
      co_return error(account + " isn't connected to Zanvel. Connected: " + joined(connected) +
                      ". Offer to connect it (calendar_connect).");
    }
    accounts = {account};
  }
  const auto span = window(context, args, zone);
  if (!span) co_return error(span.error());
  std::optional<std::string> query;
  if (auto words = text_arg(args, "query"); !words.empty()) query = std::move(words);
  std::vector<Found> found;
  for (const auto& account : accounts) {
    auto listed = co_await http::list_events(context, account, span->first, span->second, query);
    if (!listed) co_return std::unexpected(listed.error());
    for (auto& event : *listed) found.push_back({std::move(event), account});
  }
  std::ranges::stable_sort(found, {}, [](const Found& f) { return sort_key(f.event); });
  if (const auto guest = lowered_arg(args, "guest"); !guest.empty()) {
    std::erase_if(found, [&](const Found& f) { return !summary::has_guest(f.event, guest); });
  }
  const auto last = last_event(context);
  if (last) {
    const auto is_last = [&](const Found& f) {
      return f.account == last->account && f.event.is_object() && f.event.value("id", Json()) == last->id;
    };
    std::ranges::stable_partition(found, is_last);
  }
  if (found.empty()) {
    co_return nothing_reply("Nothing matched between " + event::span_text(span->first, span->second, zone) +
                            (accounts.size() >= 2 ? " on any connected calendar" : "") + ". Say so.");
  }
  Json events = Json::array();
  for (std::size_t i = 0; i < found.size() && i < kListed; ++i) {
    events.push_back(summary::describe_event(found[i].event, found[i].account, zone, last));
  }
  Json reply = events_reply(std::move(events));
  if (found.size() > 1) reply["note"] = std::to_string(found.size()) + " events match. Read them out and ask which one.";
  co_return reply;
}

asio::awaitable<std::expected<std::pair<Json, std::string>, CalendarApiError>> event_by_id(CalendarContext& context,
                                                                                          std::string id,
                                                                                          std::string account) {
  account = files::to_lower(files::trim_unicode(account));
  const auto connected = oauth::connected_accounts(context);
  if (!account.empty()) {
    if (std::ranges::find(connected, account) == connected.end()) {
      co_return std::unexpected(CalendarApiError{account + " isn't connected to Zanvel", std::nullopt});
    }
    auto event = co_await http::get_event(context, account, id);
    if (!event) co_return std::unexpected(event.error());
    co_return std::pair{std::move(*event), account};
  }
  std::vector<std::string> order = connected;
  if (const auto last = last_event(context); last && last->id == id) {
    if (const auto at = std::ranges::find(order, last->account); at != order.end()) std::rotate(order.begin(), at, at + 1);
  }
  std::optional<CalendarApiError> failure;
  for (const auto& candidate : order) {
    auto event = co_await http::get_event(context, candidate, id);
    if (event) co_return std::pair{std::move(*event), candidate};
    failure = event.error();
  }
  co_return std::unexpected(failure.value_or(CalendarApiError{"not connected", std::nullopt}));
}

}  // namespace ops_find
}  // namespace zanvel::calendar
