// calendar_change and calendar_delete, their change plan, and the router of the four changing
// calendar tools (find, change, delete, connect). A move, a guest change, any change of an event
// with guests and every delete wait for the user's yes through the confirmation gate.
// Asynchronous on the caller's task.
#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"

namespace zanvel::calendar {

using Json = nlohmann::json;

namespace ops_mutate {

struct ChangePlan {
  std::vector<std::string> changes;  // the read-back's phrases, in order
  Json patch = Json::object();
  bool asks = false;  // a move or a guest change
};

// The plan, or the error object to hand back.
std::variant<ChangePlan, Json> plan_change(const Json& args, const Json& event, event::Timestamp old_start,
                                           event::Timestamp old_end, event::Zone zone);

// calendar_change; the error is a request's message.
boost::asio::awaitable<std::expected<Json, std::string>> change(CalendarContext& context, Json args);

}  // namespace ops_mutate

namespace ops_delete {

boost::asio::awaitable<std::expected<Json, std::string>> delete_event(CalendarContext& context, Json args);

}  // namespace ops_delete

namespace ops_create {

// calendar_find, calendar_change, calendar_delete and calendar_connect.
boost::asio::awaitable<Json> dispatch(CalendarContext& context, std::string tool, Json args);

}  // namespace ops_create
}  // namespace zanvel::calendar
