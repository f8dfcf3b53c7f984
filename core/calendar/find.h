// calendar_find: the events of the connected calendars (or one) in a window, merged, sorted and
// described, the last event first; "last" picks up the event the tools last dealt with. Also
// the events list request and the fetch of one event by id across accounts. Asynchronous on the
// caller's task; accounts are asked one after another.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"

namespace zanvel::calendar {

// The last event, and the booking remembered by calendar_event, each copied or replaced under
// the context's lock.
std::optional<LastEvent> last_event(CalendarContext& context);
void set_last_event(CalendarContext& context, LastEvent event);
std::optional<Booking> booking(CalendarContext& context);
void remember_booking(CalendarContext& context, Booking booking);

// The context's clock as a timestamp.
event::Timestamp now_timestamp(CalendarContext& context);

namespace http {

// The live (not cancelled) items of one page of up to 25 events from `start` to `end`.
boost::asio::awaitable<std::expected<std::vector<nlohmann::json>, CalendarApiError>> list_events(
    CalendarContext& context, std::string account, event::Timestamp start, event::Timestamp end,
    std::optional<std::string> query);

}  // namespace http

namespace ops_find {

using Json = nlohmann::json;

boost::asio::awaitable<std::expected<Json, CalendarApiError>> call(CalendarContext& context, Json args);

// The event and the account it was found on: the named account only, else every connected one
// (the last event's account first when it has this id).
boost::asio::awaitable<std::expected<std::pair<Json, std::string>, CalendarApiError>> event_by_id(
    CalendarContext& context, std::string id, std::string account);

// A member's text trimmed, or "" when it is absent or not a text.
std::string text_arg(const Json& args, const char* key);

}  // namespace ops_find
}  // namespace zanvel::calendar
