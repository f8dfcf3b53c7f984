// The calendar's text of a call for its notes: the timed events of the connected calendars that
// overlap the call, each described as the calendar tools describe events to the model.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"
#include "core/meeting/ports.h"

namespace zanvel::calendar {

// A JSON array of the described events from `start` to `end`, in start order; none when no
// calendar is connected or no timed event overlaps. An account that cannot be read is logged
// and left out.
boost::asio::awaitable<std::optional<std::string>> events_during(CalendarContext& context, event::Timestamp start,
                                                                 event::Timestamp end);

class MeetingEvents final : public meeting::MeetingCalendar {
 public:
  explicit MeetingEvents(std::shared_ptr<CalendarContext> context) : context_(std::move(context)) {}
  boost::asio::awaitable<std::optional<std::string>> events_during(double start, double end) override;

 private:
  std::shared_ptr<CalendarContext> context_;
};

}  // namespace zanvel::calendar
