#include "core/calendar/change.h"

#include <algorithm>
#include <limits>

#include "core/calendar/accounts.h"
#include "core/calendar/confirm.h"
#include "core/calendar/find.h"
#include "core/calendar/http.h"
#include "core/calendar/sign_in.h"
#include "core/calendar/summary.h"
#include "core/calendar/tool_reply.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar {
namespace {

namespace asio = boost::asio;
using std::chrono::minutes;

constexpr std::string_view kNotConnected =
    "Google Calendar isn't connected. Offer to connect it (calendar_connect). To fix the event Zanvel just made "
    "meanwhile, use calendar_day to open its day in the browser.";

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::vector<std::string> trimmed_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  while (true) {
    const auto comma = rest.find(',');
    const auto piece = files::trim_unicode(rest.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) return pieces;
    rest.remove_prefix(comma + 1);
  }
}

// A whole number that fits a signed 64-bit integer.
std::optional<std::int64_t> integer_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  const Json& value = args[key];
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::int64_t(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string string_or_empty(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return {};
  return std::string(files::trim_unicode(args[key].get_ref<const std::string&>()));
}

event::Timestamp plus_minutes(event::Timestamp start, std::int64_t count) {
  const auto end = start + minutes(count);
  return event::in_calendar_range(end) ? end : start;
}

Json time_field(event::Timestamp at, event::Zone zone) {
  return Json{{"dateTime", event::timestamp_text(at, zone)}, {"timeZone", event::zone_name(zone)}};
}

std::optional<Json> plan_guests(const Json& args, const Json& event, ops_mutate::ChangePlan& plan) {
  const auto add = trimmed_pieces(string_or_empty(args, "add_guests"));
  const auto remove = trimmed_pieces(string_or_empty(args, "remove_guests"));
  if (add.empty() && remove.empty()) return std::nullopt;
  for (const auto* list : {&add, &remove}) {
    for (const auto& address : *list) {
      if (address.find('@') == std::string::npos) return error(quoted(address) + " is not a full email address.");
    }
  }
  Json attendees = event.is_object() && event.contains("attendees") && event["attendees"].is_array() ? event["attendees"]
                                                                                                     : Json::array();
  const auto email_of = [](const Json& attendee) {
    return attendee.is_object() && attendee.contains("email") && attendee["email"].is_string()
               ? attendee["email"].get<std::string>()
               : std::string();
  };
  if (!remove.empty()) {
    Json kept = Json::array();
    for (const auto& attendee : attendees) {
      if (std::ranges::find(remove, email_of(attendee)) == remove.end()) kept.push_back(attendee);
    }
    attendees = std::move(kept);
  }
  for (const auto& address : add) {
    const bool present = std::ranges::any_of(attendees, [&](const Json& attendee) {
      return files::ascii_lower(email_of(attendee)) == files::ascii_lower(address);
    });
    if (!present) attendees.push_back(Json{{"email", address}});
  }
  plan.patch["attendees"] = std::move(attendees);
  if (!add.empty()) plan.changes.push_back("invite " + joined(add));
  if (!remove.empty()) plan.changes.push_back("take off " + joined(remove));
  plan.asks = true;
  return std::nullopt;
}

std::vector<std::string> guest_addresses(const Json& event) {
  std::vector<std::string> addresses;
  for (const auto& guest : summary::guests(event)) {
    if (guest.is_object() && guest.contains("email") && guest["email"].is_string()) {
      addresses.push_back(guest["email"].get<std::string>());
    }
  }
  return addresses;
}

std::string summary_or(const Json& event, const std::string& fallback) {
  if (event.is_object() && event.contains("summary") && event["summary"].is_string()) return event["summary"];
  return fallback;
}

std::string title_of(const Json& event) { return summary_or(event, "(no title)"); }

http::Pairs send_updates(std::optional<bool> notify) { return {{"sendUpdates", notify == true ? "all" : "none"}}; }

Json changed_reply(const std::string& read, Json description, bool has_guests, std::optional<bool> notify) {
  Json reply{{"done", read}, {"event", std::move(description)}, {"next", "Tell the user in one short line what changed."}};
  if (has_guests) reply["guests_emailed"] = notify == true;
  return reply;
}

Json deleted_reply(const std::string& what, bool emailed) {
  return Json{{"done", "Deleted " + what}, {"guests_emailed", emailed}};
}

}  // namespace

namespace ops_mutate {

std::variant<ChangePlan, Json> plan_change(const Json& args, const Json& event, event::Timestamp old_start,
                                           event::Timestamp old_end, event::Zone zone) {
  ChangePlan plan;
  if (const auto title = string_or_empty(args, "title"); !title.empty()) {
    plan.patch["summary"] = title;
    plan.changes.push_back("rename it to " + quoted(title));
  }
  event::Timestamp new_start = old_start;
  event::Timestamp new_end = old_end;
  if (const auto start = string_or_empty(args, "start"); !start.empty()) {
    const auto read = event::parse_time(start, zone, false);
    if (!read) return error("start must be YYYY-MM-DDTHH:MM.");
    new_start = *read;
    new_end = new_start + (old_end - old_start);
    if (!event::in_calendar_range(new_end)) new_end = new_start;
    plan.asks = true;
  }
  if (const auto length = integer_arg(args, "minutes")) {
    if (*length < 5 || *length > 1440) return error("minutes must be between 5 and 1440.");
    new_end = plus_minutes(new_start, *length);
  }
  if (new_start != old_start || new_end != old_end) {
    plan.patch["start"] = time_field(new_start, zone);
    plan.patch["end"] = time_field(new_end, zone);
    if (new_start != old_start) {
      plan.changes.push_back("move it to " + event::span_text(new_start, new_end, zone));
    } else {
      const auto length = std::chrono::duration_cast<minutes>(new_end - new_start).count();
      plan.changes.push_back("make it " + std::to_string(length) + " minutes");
    }
  }
  if (auto refused = plan_guests(args, event, plan)) return *refused;
  if (args.is_object() && args.contains("location")) {
    const auto location = string_or_empty(args, "location");
    plan.patch["location"] = location;
    plan.changes.push_back("set the place to " + quoted(location));
  }
  if (args.is_object() && args.contains("details")) {
    plan.patch["description"] = string_or_empty(args, "details");
    plan.changes.push_back("change the description");
  }
  if (const auto reminder = integer_arg(args, "reminder_minutes")) {
    plan.patch["reminders"] = Json{{"useDefault", false},
                                   {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", *reminder}}})}};
    plan.changes.push_back("remind you " + std::to_string(*reminder) + " minutes before");
  }
  if (plan.patch.empty()) return error("Nothing to change: pass a field to change.");
  return plan;
}

asio::awaitable<std::expected<Json, std::string>> change(CalendarContext& context, Json args) {
  const std::string id = string_or_empty(args, "id");
  if (id.empty()) co_return error("Pass the event id from calendar_find.");
  auto found = co_await ops_find::event_by_id(context, id, string_or_empty(args, "account"));
  if (!found) co_return std::unexpected(found.error().message);
  const auto& [event, account] = *found;
  const auto span = event::timed_span(event, zone_of(context));
  if (!span) co_return error("That is an all-day event; Zanvel only changes events with a time.");
  const std::string title = title_of(event);
  auto planned = plan_change(args, event, span->start, span->end, span->zone);
  if (auto* refused = std::get_if<Json>(&planned)) co_return std::move(*refused);
  auto plan = std::get<ChangePlan>(std::move(planned));
  const auto guests = guest_addresses(event);
  const auto notify = notify_arg(args);
  const std::string read = quoted(title) + ", " + event::span_text(span->start, span->end, span->zone) +
                           calendar_label(context, account) + ": " + joined(plan.changes);
  if (plan.asks || !guests.empty()) {
    if (auto reply = confirm_gate(context, action_key("change " + account, args), read + "?", guests, notify)) {
      co_return std::move(*reply);
    }
  }
  http::Pairs query = send_updates(notify);
  auto patched = co_await http::authorized_request(context, account, "PATCH", "events/" + http::url_encode_component(id),
                                                   std::move(query), std::move(plan.patch));
  if (!patched) co_return std::unexpected(patched.error().message);
  const std::string new_title = summary_or(*patched, title);
  const LastEvent last{id, new_title, account};
  set_last_event(context, last);
  auto description = summary::describe_event(*patched, account, zone_of(context), last);
  co_return changed_reply(read, std::move(description), !guests.empty(), notify);
}

}  // namespace ops_mutate

namespace ops_delete {

asio::awaitable<std::expected<Json, std::string>> delete_event(CalendarContext& context, Json args) {
  const std::string id = string_or_empty(args, "id");
  if (id.empty()) co_return error("Pass the event id from calendar_find.");
  auto found = co_await ops_find::event_by_id(context, id, string_or_empty(args, "account"));
  if (!found) co_return std::unexpected(found.error().message);
  const auto& [event, account] = *found;
  const auto span = event::timed_span(event, zone_of(context));
  const std::string when = span ? event::span_text(span->start, span->end, span->zone) : std::string("all day");
  const std::string what = quoted(title_of(event)) + ", " + when + calendar_label(context, account);
  const auto guests = guest_addresses(event);
  const auto notify = notify_arg(args);
  if (auto reply = confirm_gate(context, "delete " + account + " " + id, "Delete " + what + "?", guests, notify)) {
    co_return std::move(*reply);
  }
  http::Pairs query = send_updates(notify);
  auto deleted = co_await http::authorized_request(context, account, "DELETE",
                                                   "events/" + http::url_encode_component(id), std::move(query),
                                                   std::nullopt);
  if (!deleted) co_return std::unexpected(deleted.error().message);
  {
    const std::lock_guard lock(context.mutex);
    auto& last = context.state.last_event;
    if (last && last->id == id && last->account == account) last.reset();
  }
  co_return deleted_reply(what, notify == true && !guests.empty());
}

}  // namespace ops_delete

namespace ops_create {

asio::awaitable<Json> dispatch(CalendarContext& context, std::string tool, Json args) {
  if (tool == "calendar_connect") {
    std::optional<std::string> account;
    if (auto given = ops_find::text_arg(args, "account"); !given.empty()) account = std::move(given);
    co_return co_await oauth::connect_account(context, std::move(account), std::nullopt);
  }
  if (oauth::connected_accounts(context).empty()) co_return error(std::string(kNotConnected));
  std::expected<Json, std::string> reply;
  if (tool == "calendar_change") {
    reply = co_await ops_mutate::change(context, std::move(args));
  } else if (tool == "calendar_find") {
    auto found = co_await ops_find::call(context, std::move(args));
    if (found) {
      reply = std::move(*found);
    } else {
      reply = std::unexpected(found.error().message);
    }
  } else {
    reply = co_await ops_delete::delete_event(context, std::move(args));
  }
  if (!reply) co_return error("Google Calendar: " + reply.error());
  co_return std::move(*reply);
}

}  // namespace ops_create
}  // namespace zanvel::calendar
