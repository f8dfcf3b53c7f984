// The times of the calendar tools: local wall times the model passes ("2026-12-10T08:30"), the
// RFC 3339 start and end of events, and the texts written back (API timestamps and spoken
// spans). Pure functions over the tz database; safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/proactive/local_time.h"

namespace zanvel::calendar::event {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;
using Zone = proactive::time::Zone;

struct TimedSpan {
  Timestamp start;
  Timestamp end;
  Zone zone;  // the event's own zone when it names a known one
};

// Within the years -9999 to 9999.
bool in_calendar_range(Timestamp at);

// The tz database's UTC.
Zone utc();

// A zone of the database by name, or none.
std::optional<Zone> known_zone(std::string_view name);

// "YYYY-MM-DDTHH:MM[:SS]" (a blank for the "T" with `allow_space`) in `zone`; digits need no
// leading zeros and may carry a "+". A time in a gap keeps the offset before it; one in a fold
// takes the earlier instant. None for anything else or outside the years -9999 to 9999.
std::optional<Timestamp> parse_time(std::string_view text, Zone zone, bool allow_space);

// An RFC 3339 timestamp with "Z" or an offset.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// The start and end "dateTime" of a timed event; none for an all-day one or unreadable times.
std::optional<TimedSpan> timed_span(const nlohmann::json& event, Zone default_zone);

// "Thursday 10 December 2026, 08:30" of the wall time at `at` in `zone`.
std::string date_time_text(Timestamp at, Zone zone);

// The zone's database name; "UTC" for UTC.
std::string zone_name(Zone zone);

// "<start> to <end>, <zone> time"; the end as "HH:MM" on the start's local date.
std::string span_text(Timestamp start, Timestamp end, Zone zone);

// "2026-12-10T08:30:00Z" or "...+01:00" with the offset in force then; seconds only.
std::string timestamp_text(Timestamp at, Zone zone);

}  // namespace zanvel::calendar::event
