#include "core/calendar/meeting_events.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/calendar/accounts.h"
#include "core/calendar/find.h"
#include "core/calendar/summary.h"
#include "core/log/log.h"

namespace zanvel::calendar {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

struct Overlapping {
  event::Timestamp start;
  Json described;
};

std::optional<event::Timestamp> timestamp_of(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 3e11) return std::nullopt;
  const event::Timestamp at{std::chrono::microseconds(std::llround(seconds * 1e6))};
  if (!event::in_calendar_range(at)) return std::nullopt;
  return at;
}

}  // namespace

asio::awaitable<std::optional<std::string>> events_during(CalendarContext& context, event::Timestamp start,
                                                          event::Timestamp end) {
  const event::Zone zone = zone_of(context);
  std::vector<Overlapping> found;
  for (const std::string& account : oauth::connected_accounts(context)) {
    auto listed = co_await http::list_events(context, account, start, end, std::nullopt);
    if (!listed) {
      log::write_line("meeting: calendar of " + account + " not read: " + listed.error().message);
      continue;
    }
    for (const Json& item : *listed) {
      const auto span = event::timed_span(item, zone);
      if (!span || span->start >= end || span->end <= start) continue;
      found.push_back({span->start, summary::describe_event(item, account, zone, std::nullopt)});
    }
  }
  if (found.empty()) co_return std::nullopt;
  std::ranges::stable_sort(found, {}, &Overlapping::start);
  Json events = Json::array();
  for (Overlapping& event : found) events.push_back(std::move(event.described));
  co_return events.dump();
}

asio::awaitable<std::optional<std::string>> MeetingEvents::events_during(double start, double end) {
  const auto from = timestamp_of(start);
  const auto to = timestamp_of(end);
  if (!from || !to || *to < *from) co_return std::nullopt;
  co_return co_await calendar::events_during(*context_, *from, *to);
}

}  // namespace zanvel::calendar
