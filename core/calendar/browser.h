// The Google Calendar web app in the user's browser: the day view of one date for one account,
// the filled event form, and the tool calendar_day. The opener is the context's; nothing here
// waits on the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"

namespace zanvel::calendar::browser {

inline constexpr std::string_view kWebBase = "https://calendar.google.com";

// The day view of "YYYY-MM-DD" (month 1-12, day 1-31) for an account with an "@"; none otherwise.
std::optional<std::string> day_url(std::string_view day, std::string_view account);

// "YYYYMMDDTHHMMSS" of `at` in `zone`.
std::string form_time(event::Timestamp at, event::Zone zone);

struct FormEvent {
  std::string account;
  std::string title;
  event::Timestamp start;
  event::Timestamp end;
  std::string zone_name;
  event::Zone zone;
  std::vector<std::string> guests;
  std::optional<std::string> details;
  std::optional<std::string> location;
};

std::string create_form_url(const FormEvent& event);

// calendar_day: one day of the calendar, by default the day and account of the last booking.
nlohmann::json open_day(CalendarContext& context, const nlohmann::json& args);

}  // namespace zanvel::calendar::browser
