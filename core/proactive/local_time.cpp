#include "core/proactive/local_time.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include <date/tz.h>

namespace zanvel::proactive::time {
namespace {

using std::chrono::seconds;

// Years the calendar types hold, with a margin for the zone's offset.
constexpr double kLimit = 1.0e12;

bool digits(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

unsigned number(std::string_view text, std::size_t from, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return value;
}

// The instant of a local wall time under the rules above.
std::optional<std::int64_t> to_instant(date::local_seconds wall, Zone zone, Gap gap) {
  try {
    const date::local_info info = zone->get_info(wall);
    switch (info.result) {
      case date::local_info::unique:
      case date::local_info::ambiguous:
        return (wall - info.first.offset).time_since_epoch().count();
      case date::local_info::nonexistent:
        if (gap == Gap::Fail) return std::nullopt;
        return info.second.begin.time_since_epoch().count();
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<date::local_seconds> to_local(double at, Zone zone) {
  if (!std::isfinite(at) || std::fabs(at) > kLimit) return std::nullopt;
  const date::sys_seconds instant{seconds(static_cast<std::int64_t>(std::trunc(at)))};
  try {
    return zone->to_local(instant);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Zone local_zone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    if (name.front() == ':') name.remove_prefix(1);
    if (auto zone = zone_named(name)) return *zone;
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
  }
  return *zone_named("UTC");
}

std::optional<Zone> zone_named(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> parse_local_time(std::string_view text, Zone zone) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  if (!digits(text, 0, 4) || !digits(text, 5, 2) || !digits(text, 8, 2) || !digits(text, 11, 2) ||
      !digits(text, 14, 2)) {
    return std::nullopt;
  }
  return local_instant(static_cast<int>(number(text, 0, 4)), number(text, 5, 2), number(text, 8, 2),
                       number(text, 11, 2), number(text, 14, 2), zone);
}

std::optional<std::int64_t> local_instant(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                          Zone zone) {
  const date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
  if (!ymd.ok() || hour > 23 || minute > 59) return std::nullopt;
  const auto wall = date::local_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute};
  return to_instant(date::local_seconds{wall}, zone, Gap::Fail);
}

std::string format_local(double at, std::string_view pattern, Zone zone) {
  const auto local = to_local(at, zone);
  if (!local) return {};
  try {
    return date::format(std::string(pattern), *local);
  } catch (const std::exception&) {
    return {};
  }
}

bool parse_hh_mm(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return false;
  const auto part = [](std::string_view two) -> std::optional<unsigned> {
    if (two[0] == '+') two.remove_prefix(1);
    if (two.empty() || !digits(two, 0, two.size())) return std::nullopt;
    return number(two, 0, two.size());
  };
  const auto hours = part(text.substr(0, 2));
  const auto minutes = part(text.substr(3, 2));
  return hours && minutes && *hours < 24 && *minutes < 60;
}

std::optional<double> shift_local_days(double at, std::int64_t days, Zone zone, Gap gap) {
  const auto local = to_local(at, zone);
  if (!local) return std::nullopt;
  const auto day = date::floor<date::days>(*local);
  const auto time_of_day = *local - day;
  const auto target = day + date::days{days};
  if (!date::year_month_day{target}.ok()) return std::nullopt;
  const auto instant = to_instant(target + time_of_day, zone, gap);
  if (!instant) return std::nullopt;
  return static_cast<double>(*instant) + (at - std::trunc(at));
}

std::optional<std::int64_t> local_days_between(double from, double to, Zone zone) {
  const auto start = to_local(from, zone);
  const auto end = to_local(to, zone);
  if (!start || !end) return std::nullopt;
  return (date::floor<date::days>(*end) - date::floor<date::days>(*start)).count();
}

}  // namespace zanvel::proactive::time
