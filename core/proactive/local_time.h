// Local wall-clock times of the proactive features: the computer's zone (TZ, else
// /etc/localtime, else UTC), exact "YYYY-MM-DD HH:MM" input, formatted output, "HH:MM" brief
// times and the calendar-day steps of repeating reminders. Zones are the tz database's; every
// function is pure and safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace zanvel::proactive::time {

using Zone = const date::time_zone*;

// The zone TZ names (a leading ':' ignored), else the one /etc/localtime names, else UTC.
Zone local_zone();

// The zone of that tz database name, or none.
std::optional<Zone> zone_named(std::string_view name);

// The instant of an exact "%Y-%m-%d %H:%M" wall time in `zone`: every field zero-padded and
// nothing else; a wall time skipped by a clock change fails, one that occurs twice gives the
// earlier instant.
std::optional<std::int64_t> parse_local_time(std::string_view text, Zone zone);

// `at` cut to whole seconds toward zero, in `zone` with the offset in force then, formatted with
// a strftime-like pattern; empty outside the calendar's range.
std::string format_local(double at, std::string_view pattern, Zone zone);

// "HH:MM" with HH below 24 and MM below 60, each read as an unsigned number that may carry a
// leading plus sign ("+7:05" passes).
bool parse_hh_mm(std::string_view text);

// Where a clock change leaves a wall time.
enum class Gap { Fail, AfterGap };

// The instant of the wall time `days` calendar days after the local date of `at`, at the local
// time of day of `at`: a repeated wall time takes the earlier instant; a skipped one fails or,
// with Gap::AfterGap, takes the first instant after the gap. The fraction of a second of `at` stays.
std::optional<double> shift_local_days(double at, std::int64_t days, Zone zone, Gap gap);

// Calendar days from the local date of `from` to the local date of `to`.
std::optional<std::int64_t> local_days_between(double from, double to, Zone zone);

// The instant of a wall time given by its fields, under the rules of parse_local_time.
std::optional<std::int64_t> local_instant(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                          Zone zone);

}  // namespace zanvel::proactive::time
