// Day keys of the activity timeline: a local calendar day named by the Unix time in seconds of
// the local midnight that starts it. Uses the process's local time zone; safe from any thread.
#pragma once

#include <chrono>
#include <optional>

namespace zanvel::chronicle {

// The key of a local date; none when the date cannot be represented.
std::optional<double> day_key(std::chrono::year_month_day date);

// The local date of a Unix time.
std::chrono::year_month_day local_day(double unix_seconds);

}  // namespace zanvel::chronicle
