#include "core/calendar/event_time.h"

#include <charconv>
#include <limits>
#include <vector>

#include <date/tz.h>
#include <fmt/format.h>

#include "core/files/unicode_text.h"

namespace zanvel::calendar::event {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// Decimal digits after an optional sign, within [low, high].
std::optional<int> small_number(std::string_view text, bool allow_minus, int low, int high) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}


// The wall time's instant with the offset in force before any change at that wall time.
Timestamp place(date::local_time<microseconds> wall, Zone zone) {
  const auto info = zone->get_info(std::chrono::time_point_cast<seconds>(wall));
  return Timestamp{wall.time_since_epoch() - info.first.offset};
}

std::optional<std::pair<int, int>> read_offset(std::string_view text) {
  if (text == "Z" || text == "z") return std::pair{0, 0};
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const auto hours = small_number(text.substr(1, 2), false, 0, 23);
  const auto minutes = small_number(text.substr(4, 2), false, 0, 59);
  if (!hours || !minutes || text[1] == '+' || text[4] == '+') return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  return std::pair{sign * *hours, sign * *minutes};
}

struct Wall {
  date::year_month_day day;
  date::hh_mm_ss<seconds> time;
};

Wall wall_of(Timestamp at, Zone zone) {
  const auto local = zone->to_local(std::chrono::floor<seconds>(at));
  const auto days = std::chrono::floor<date::days>(local);
  return {date::year_month_day(days), date::hh_mm_ss<seconds>(local - days)};
}

std::string wall_text(const Wall& wall) {
  const date::weekday weekday{date::sys_days(wall.day)};
  return fmt::format("{} {} {} {:04}, {:02}:{:02}", kWeekdays[weekday.c_encoding()], unsigned(wall.day.day()),
                     kMonths[unsigned(wall.day.month()) - 1], int(wall.day.year()), wall.time.hours().count(),
                     wall.time.minutes().count());
}

}  // namespace

bool in_calendar_range(Timestamp at) {
  const auto low = date::sys_days(date::year(-9999) / 1 / 1);
  const auto high = date::sys_days(date::year(10000) / 1 / 1);
  return at >= low && at < high;
}

Zone utc() { return date::locate_zone("UTC"); }

std::optional<Zone> known_zone(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Timestamp> parse_time(std::string_view text, Zone zone, bool allow_space) {
  text = files::trim_unicode(text);
  auto separator = text.find('T');
  if (separator == std::string_view::npos && allow_space) separator = text.find(' ');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto date_part = split(text.substr(0, separator), '-');
  const auto time_part = split(text.substr(separator + 1), ':');
  if (date_part.size() != 3 || time_part.size() < 2 || time_part.size() > 3) return std::nullopt;
  const auto year = small_number(date_part[0], false, 0, std::numeric_limits<std::int16_t>::max());
  const auto month = small_number(date_part[1], false, 0, 127);
  const auto day = small_number(date_part[2], false, 0, 127);
  const auto hour = small_number(time_part[0], true, -128, 127);
  const auto minute = small_number(time_part[1], true, -128, 127);
  const auto second = time_part.size() == 3 ? small_number(time_part[2], true, -128, 127) : std::optional<int>(0);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year > 9999 || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 || *second > 59) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year(*year), date::month(unsigned(*month)), date::day(unsigned(*day))};
  if (!ymd.ok()) return std::nullopt;
  const auto wall = date::local_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + seconds(*second);
  const Timestamp at = place(std::chrono::time_point_cast<microseconds>(wall), zone);
  if (!in_calendar_range(at)) return std::nullopt;
  return at;
}

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = small_number(text.substr(0, 4), false, 0, 9999);
  const auto month = small_number(text.substr(5, 2), false, 1, 12);
  const auto day = small_number(text.substr(8, 2), false, 1, 31);
  const auto hour = small_number(text.substr(11, 2), false, 0, 23);
  const auto minute = small_number(text.substr(14, 2), false, 0, 59);
  const auto second = small_number(text.substr(17, 2), false, 0, 60);
  if (!year || !month || !day || !hour || !minute || !second || text[0] == '+') return std::nullopt;
  std::string_view rest = text.substr(19);
  microseconds fraction{0};
  if (rest.starts_with('.')) {
    rest.remove_prefix(1);
    std::size_t digits = 0;
    std::int64_t scale = 100000;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      fraction += microseconds((rest[digits] - '0') * scale);
      scale /= 10;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    rest.remove_prefix(digits);
  }
  const auto offset = read_offset(rest);
  const date::year_month_day ymd{date::year(*year), date::month(unsigned(*month)), date::day(unsigned(*day))};
  if (!offset || !ymd.ok()) return std::nullopt;
  const auto wall = date::sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + seconds(*second);
  return Timestamp(wall + fraction) - std::chrono::hours(offset->first) - std::chrono::minutes(offset->second);
}

std::optional<TimedSpan> timed_span(const nlohmann::json& event, Zone default_zone) {
  const auto date_time = [&](const char* key) -> std::optional<Timestamp> {
    if (!event.is_object() || !event.contains(key) || !event[key].is_object()) return std::nullopt;
    const auto& side = event[key];
    if (!side.contains("dateTime") || !side["dateTime"].is_string()) return std::nullopt;
    return parse_rfc3339(side["dateTime"].get_ref<const std::string&>());
  };
  const auto start = date_time("start");
  const auto end = date_time("end");
  if (!start || !end) return std::nullopt;
  Zone zone = default_zone;
  const auto& named = event["start"];
  if (named.contains("timeZone") && named["timeZone"].is_string()) {
    if (auto found = known_zone(named["timeZone"].get_ref<const std::string&>())) zone = *found;
  }
  return TimedSpan{*start, *end, zone};
}

std::string date_time_text(Timestamp at, Zone zone) { return wall_text(wall_of(at, zone)); }

std::string zone_name(Zone zone) {
  const std::string name(zone->name());
  if (name.empty() || name == "Etc/UTC" || name == "Etc/UCT" || name == "Etc/Universal" || name == "Etc/Zulu" ||
      name == "UCT" || name == "Universal" || name == "Zulu") {
    return "UTC";
  }
  return name;
}

std::string span_text(Timestamp start, Timestamp end, Zone zone) {
  const Wall from = wall_of(start, zone);
  const Wall to = wall_of(end, zone);
  const std::string end_text = from.day == to.day ? fmt::format("{:02}:{:02}", to.time.hours().count(), to.time.minutes().count())
                                                  : wall_text(to);
  return fmt::format("{} to {}, {} time", wall_text(from), end_text, zone_name(zone));
}

std::string timestamp_text(Timestamp at, Zone zone) {
  const auto whole = std::chrono::floor<seconds>(at);
  const Wall wall = wall_of(at, zone);
  const auto offset = std::chrono::floor<std::chrono::minutes>(zone->get_info(whole).offset).count();
  std::string suffix = "Z";
  if (offset != 0) {
    const auto size = offset < 0 ? -offset : offset;
    suffix = fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', size / 60, size % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", int(wall.day.year()), unsigned(wall.day.month()),
                     unsigned(wall.day.day()), wall.time.hours().count(), wall.time.minutes().count(),
                     wall.time.seconds().count(), suffix);
}

}  // namespace zanvel::calendar::event
