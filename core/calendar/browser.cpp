#include "core/calendar/browser.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/calendar/find.h"
#include "core/calendar/http.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar::browser {
namespace {

using Json = nlohmann::json;

// Decimal digits after an optional "+", up to `high`.
std::optional<std::uint64_t> number(std::string_view text, std::uint64_t high) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > high) return std::nullopt;
  return value;
}

std::string booking_day(event::Timestamp start, event::Zone zone) {
  const std::string text = event::timestamp_text(start, zone);
  return text.substr(0, 10);
}

constexpr std::string_view kDayNext =
    "Read the change back and get a yes first. Then, if you have a tool that acts on the screen, hand it the event's "
    "title and the change; otherwise tell the user the steps: click the event, press e to edit (the pop-up's edit and "
    "delete buttons have no text), change the field, click Save; to delete, click the event and press delete.";

}  // namespace

std::optional<std::string> day_url(std::string_view day, std::string_view account) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dash = day.find('-');
    parts.push_back(day.substr(0, dash));
    if (dash == std::string_view::npos) break;
    day.remove_prefix(dash + 1);
  }
  if (parts.size() != 3 || account.find('@') == std::string_view::npos) return std::nullopt;
  const auto year = number(parts[0], 2147483647);
  const auto month = number(parts[1], 4294967295);
  const auto date = number(parts[2], 4294967295);
  if (!year || !month || !date || *month < 1 || *month > 12 || *date < 1 || *date > 31) return std::nullopt;
  return fmt::format("{}/calendar/r/day/{}/{}/{}?authuser={}", kWebBase, *year, *month, *date,
                     http::url_encode_component(files::to_lower(account)));
}

std::string form_time(event::Timestamp at, event::Zone zone) {
  const std::string text = event::timestamp_text(at, zone);  // YYYY-MM-DDTHH:MM:SS...
  return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) + "T" + text.substr(11, 2) + text.substr(14, 2) +
         text.substr(17, 2);
}

std::string create_form_url(const FormEvent& event) {
  using http::url_encode_component;
  std::string url(kWebBase);
  url += "/calendar/r/eventedit?authuser=";
  url += url_encode_component(event.account);
  url += "&text=" + url_encode_component(event.title);
  std::string dates = form_time(event.start, event.zone);
  dates += '/';
  dates += form_time(event.end, event.zone);
  url += "&dates=" + url_encode_component(dates);
  url += "&ctz=" + url_encode_component(event.zone_name);
  if (!event.guests.empty()) {
    std::string add;
    for (const auto& guest : event.guests) add += (add.empty() ? "" : ",") + url_encode_component(guest);
    url += "&add=" + add;
  }
  if (event.details && !event.details->empty()) url += "&details=" + url_encode_component(*event.details);
  if (event.location && !event.location->empty()) url += "&location=" + url_encode_component(*event.location);
  return url;
}

Json open_day(CalendarContext& context, const Json& args) {
  event::Zone zone;
  {
    const std::lock_guard lock(context.mutex);
    zone = context.time_zone ? context.time_zone : event::utc();
  }
  std::string day = ops_find::text_arg(args, "day");
  std::string account = ops_find::text_arg(args, "account");
  const auto slot = booking(context);
  if (slot) {
    if (day.empty()) day = booking_day(slot->start, zone);
    if (account.empty()) account = slot->account;
  }
  const auto url = day_url(day, account);
  if (!url) return Json{{"error", "Pass day as YYYY-MM-DD and the account email."}};
  if (!boost::urls::parse_uri(*url)) return Json{{"error", "Could not build the Google Calendar URL."}};
  if (auto opened = open_link(context, *url); !opened) return Json{{"error", opened.error()}};
  Json reply{{"url", *url}, {"next", kDayNext}};
  if (slot) reply["last_event"] = slot->title;
  return reply;
}

}  // namespace zanvel::calendar::browser
