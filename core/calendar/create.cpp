#include "core/calendar/create.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/calendar/accounts.h"
#include "core/calendar/browser.h"
#include "core/calendar/confirm.h"
#include "core/calendar/find.h"
#include "core/calendar/http.h"
#include "core/calendar/summary.h"
#include "core/calendar/tool_reply.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar::ops_create {
namespace {

namespace asio = boost::asio;
using std::chrono::seconds;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};
constexpr std::int64_t kDefaultMinutes = 30;
constexpr std::string_view kFormNext =
    "Check the form on the screenshot: title, day, time, guests, and the account at the top right. Read it back in "
    "one line, title first. Don't click Save: ask the user to check it and click Save themselves.";

bool has_blank_or_mark(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = files::decode_char(text, at);
    if (files::is_unicode_whitespace(decoded.code_point)) return true;
    if (decoded.code_point == U'"' || decoded.code_point == U',' || decoded.code_point == U'<' ||
        decoded.code_point == U'>') {
      return true;
    }
    at += decoded.length;
  }
  return false;
}

// The wall fields of `at`, read from the API timestamp text.
struct Wall {
  int year;
  unsigned month;
  unsigned day;
  unsigned hour;
  unsigned minute;
};

Wall wall_of(event::Timestamp at, event::Zone zone) {
  const std::string text = event::timestamp_text(at, zone);
  const auto field = [&](std::size_t from, std::size_t length) { return std::stoi(text.substr(from, length)); };
  return {field(0, 4), unsigned(field(5, 2)), unsigned(field(8, 2)), unsigned(field(11, 2)), unsigned(field(14, 2))};
}

std::string short_date_time_text(event::Timestamp at, event::Zone zone) {
  // The weekday comes from the full text, which names it in English.
  const std::string full = event::date_time_text(at, zone);
  const Wall wall = wall_of(at, zone);
  return fmt::format("{} {} {}, {}:{:02}", full.substr(0, full.find(' ')), wall.day, kMonths[wall.month - 1], wall.hour,
                     wall.minute);
}

std::int64_t minutes_arg(const Json& args) {
  if (!args.is_object() || !args.contains("minutes")) return kDefaultMinutes;
  const Json& value = args["minutes"];
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? kDefaultMinutes : std::int64_t(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return kDefaultMinutes;
  std::string_view text = files::trim_unicode(value.get_ref<const std::string&>());
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return kDefaultMinutes;
  return number;
}

std::string without_final_stops(std::string text) {
  while (text.ends_with('.')) text.pop_back();
  return text;
}

// The insert's body and query, built outside the coroutine (g++ 12 cannot place the string
// literals of a braced initializer in a coroutine frame).
Json insert_body(const NewEvent& event) {
  Json body{{"summary", event.title},
            {"start", {{"dateTime", event::timestamp_text(event.start, event.zone)}, {"timeZone", event.zone_name}}},
            {"end", {{"dateTime", event::timestamp_text(event.end, event.zone)}, {"timeZone", event.zone_name}}}};
  if (!event.guests.empty()) {
    Json attendees = Json::array();
    for (const auto& guest : event.guests) attendees.push_back(Json{{"email", guest}});
    body["attendees"] = std::move(attendees);
  }
  if (event.details) body["description"] = *event.details;
  if (event.location) body["location"] = *event.location;
  return body;
}

http::Pairs insert_query(std::optional<bool> notify) { return {{"sendUpdates", notify == true ? "all" : "none"}}; }

Json saved_reply(const std::string& read, Json description, const NewEvent& event, std::optional<bool> notify) {
  Json reply{{"done", "Saved: " + read}, {"event", std::move(description)}, {"next", "Tell the user in one short line it's saved."}};
  if (!event.guests.empty()) reply["guests_emailed"] = notify == true;
  return reply;
}

Json form_reply(const NewEvent& event, const std::string& reason) {
  return Json{{"url", event.form_url},
              {"when", event.when},
              {"account", event.account},
              {"guests", event.guests},
              {"say", event.say},
              {"next", kFormNext},
              {"route", reason + ", so the filled form is open in the browser. Zanvel doesn't save it: the user clicks Save."}};
}

Json browser_route(CalendarContext& context, const Json& args, event::Timestamp now, event::Zone zone,
                   const std::string& reason) {
  auto checked = check_start(args, now, zone);
  if (auto* message = std::get_if<std::string>(&checked)) return error(*message);
  const auto& event = std::get<NewEvent>(checked);
  if (!boost::urls::parse_uri(event.form_url)) return error("Could not build the Google Calendar URL.");
  if (auto opened = open_link(context, event.form_url); !opened) return error(opened.error());
  remember_booking(context, Booking{event.title, event.account, event.start});
  return form_reply(event, reason);
}

std::string not_connected_reason(const std::string& account, const std::vector<std::string>& connected) {
  if (connected.empty()) return "Google Calendar isn't connected";
  std::string list;
  for (const auto& other : connected) list += (list.empty() ? "" : ", ") + other;
  return account + " isn't connected to Zanvel (connected: " + list + ")";
}

}  // namespace

bool is_full_email(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos) return false;
  const auto local = text.substr(0, at);
  const auto domain = text.substr(at + 1);
  if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return false;
  if (has_blank_or_mark(local) || has_blank_or_mark(domain)) return false;
  const auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot != 0 && dot != domain.size() - 1;
}

std::vector<std::string> guest_list(const Json& args) {
  std::vector<std::string> pieces;
  if (args.is_object() && args.contains("guests")) {
    const Json& guests = args["guests"];
    if (guests.is_string()) {
      std::string_view text = guests.get_ref<const std::string&>();
      while (true) {
        const auto comma = text.find(',');
        pieces.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
      }
    } else if (guests.is_array()) {
      for (const auto& item : guests) {
        if (item.is_string()) pieces.push_back(item.get<std::string>());
      }
    }
  }
  std::vector<std::string> cleaned;
  for (const auto& piece : pieces) {
    std::string guest = files::to_lower(files::trim_unicode(piece));
    if (!guest.empty()) cleaned.push_back(std::move(guest));
  }
  return cleaned;
}

std::string read_back(const std::string& title, event::Timestamp start, event::Timestamp end, event::Zone zone,
                      event::Zone default_zone, const std::vector<std::string>& guests) {
  const Wall from = wall_of(start, zone);
  const Wall to = wall_of(end, zone);
  const bool same_day = from.year == to.year && from.month == to.month && from.day == to.day;
  std::string text = title + ", " + short_date_time_text(start, zone) + " to " +
                     (same_day ? fmt::format("{}:{:02}", to.hour, to.minute) : short_date_time_text(end, zone));
  if (event::zone_name(zone) != event::zone_name(default_zone)) text += " " + event::zone_name(zone) + " time";
  if (!guests.empty()) {
    text += ", with ";
    for (std::size_t i = 0; i < guests.size(); ++i) text += (i ? ", " : "") + guests[i];
  }
  return text + ".";
}

std::variant<NewEvent, std::string> check_start(const Json& args, event::Timestamp now, event::Zone default_zone) {
  NewEvent event;
  event.title = ops_find::text_arg(args, "title");
  if (event.title.empty()) return std::string("Give the event a title.");
  event.account = files::to_lower(ops_find::text_arg(args, "account"));
  if (!is_full_email(event.account)) {
    return std::string("account must be the full email of the Google account, for example you@example.com.");
  }
  const std::string zone_text = ops_find::text_arg(args, "time_zone");
  event.zone = default_zone;
  if (!zone_text.empty()) {
    const auto found = event::known_zone(zone_text);
    if (!found) return "Unknown time_zone " + zone_text + ". Use an IANA name such as Europe/London.";
    event.zone = *found;
  }
  const auto start = event::parse_time(ops_find::text_arg(args, "start"), event.zone, true);
  if (!start) return std::string("start must be a local time like 2026-12-07T15:00.");
  event.start = *start;
  if (event.start <= now - seconds(300)) {
    return "That start time is in the past: " + event::span_text(event.start, event.start, event.zone) +
           ". Check the date.";
  }
  const std::int64_t minutes = minutes_arg(args);
  if (minutes < 5 || minutes > 1440) return std::string("minutes must be between 5 and 1440.");
  event.end = event.start + std::chrono::minutes(minutes);
  if (!event::in_calendar_range(event.end)) return std::string("start time out of range.");
  event.guests = guest_list(args);
  for (const auto& guest : event.guests) {
    if (!is_full_email(guest)) {
      return "\u201C" + guest +
             "\u201D is not a full email address. Read the guest's address from the email thread or memory, or ask "
             "the user.";
    }
  }
  if (auto details = ops_find::text_arg(args, "details"); !details.empty()) event.details = std::move(details);
  if (auto location = ops_find::text_arg(args, "location"); !location.empty()) event.location = std::move(location);
  event.zone_name = event::zone_name(event.zone);
  event.form_url = browser::create_form_url({event.account, event.title, event.start, event.end, event.zone_name,
                                             event.zone, event.guests, event.details, event.location});
  event.when = event::span_text(event.start, event.end, event.zone);
  event.say = read_back(event.title, event.start, event.end, event.zone, default_zone, event.guests);
  return event;
}

Json create_reply(const Json& args, event::Timestamp now, event::Zone default_zone) {
  auto checked = check_start(args, now, default_zone);
  if (auto* message = std::get_if<std::string>(&checked)) return error(*message);
  const auto& event = std::get<NewEvent>(checked);
  Json reply{{"url", event.form_url}, {"when", event.when},   {"account", event.account}, {"guests", event.guests},
             {"title", event.title},  {"zone", event.zone_name}, {"say", event.say}};
  if (event.details) reply["details"] = *event.details;
  if (event.location) reply["location"] = *event.location;
  return reply;
}

asio::awaitable<Json> call(CalendarContext& context, Json args) {
  const auto now = now_timestamp(context);
  event::Zone zone;
  {
    const std::lock_guard lock(context.mutex);
    zone = context.time_zone ? context.time_zone : event::utc();
  }
  auto checked = check_start(args, now, zone);
  if (auto* message = std::get_if<std::string>(&checked)) co_return error(*message);
  const NewEvent event = std::get<NewEvent>(std::move(checked));
  const auto connected = oauth::connected_accounts(context);
  if (std::ranges::find(connected, event.account) == connected.end()) {
    co_return browser_route(context, args, now, zone, not_connected_reason(event.account, connected));
  }
  const std::string label = calendar_label(context, event.account);
  const std::string read = label.empty() ? event.say : without_final_stops(event.say) + label + ".";
  const auto notify = notify_arg(args);
  if (auto reply = confirm_gate(context, action_key("create", args), read + " Save it?", event.guests, notify)) {
    co_return std::move(*reply);
  }
  http::Pairs query = insert_query(notify);
  Json body = insert_body(event);
  auto inserted = co_await http::authorized_request(context, event.account, "POST", "events", std::move(query),
                                                    std::move(body));
  if (!inserted) co_return error("Google Calendar: " + inserted.error().message);
  std::string id;
  if (inserted->is_object() && inserted->contains("id") && (*inserted)["id"].is_string()) {
    id = (*inserted)["id"].get<std::string>();
  }
  set_last_event(context, LastEvent{id, event.title, event.account});
  remember_booking(context, Booking{event.title, event.account, event.start});
  auto description = summary::describe_event(*inserted, event.account, zone, last_event(context));
  co_return saved_reply(read, std::move(description), event, notify);
}

}  // namespace zanvel::calendar::ops_create
