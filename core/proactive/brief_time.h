// The times the briefs take: "HH:MM" with two digits each, and for the morning brief a time
// before noon, since the scheduler sends it only between its time and 12:00.
#pragma once

#include <optional>
#include <string_view>

namespace zanvel::proactive {

inline constexpr std::string_view kMorningTimes = "The morning brief runs before noon: use a time from 00:00 to 11:59.";
inline constexpr std::string_view kBriefTimes = "Use a time from 00:00 to 23:59, as HH:MM.";

// Why `text` is no time for the morning brief (`morning`) or the evening wrap; none when it is one.
std::optional<std::string_view> brief_time_refusal(bool morning, std::string_view text);

}  // namespace zanvel::proactive
