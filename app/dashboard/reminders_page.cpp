#include "app/dashboard/reminders_page.h"

#include <cmath>
#include <ranges>

#include "core/proactive/brief_time.h"
#include "core/proactive/local_time.h"
#include "core/proactive/store.h"
#include "core/util/text.h"

namespace zanvel::dashboard {
namespace {

constexpr std::size_t kHistoryRows = 15;

nlohmann::ordered_json reminder_json(const proactive::Reminder& reminder) {
  return {{"id", reminder.id},
          {"text", reminder.text},
          {"at", std::isfinite(reminder.at) ? nlohmann::ordered_json(reminder.at) : nlohmann::ordered_json(nullptr)},
          {"repeat", reminder.repeat},
          {"everyMinutes", reminder.every_minutes ? nlohmann::ordered_json(*reminder.every_minutes)
                                                  : nlohmann::ordered_json(nullptr)},
          {"prompt", reminder.prompt}};
}

// "Mar 5, 09:07" in the store's zone; empty outside the calendar's range.
std::string history_time(double at, proactive::time::Zone zone) {
  std::string day = proactive::time::format_local(at, "%d", zone);
  if (day.empty()) return {};
  if (day.starts_with('0')) day.erase(0, 1);
  return proactive::time::format_local(at, "%b ", zone) + day + proactive::time::format_local(at, ", %H:%M", zone);
}

// The given time without its surrounding spaces; none when none is given.
std::optional<std::string> trimmed_time(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  return std::string(util::trim_whitespace(*given));
}

}  // namespace

nlohmann::ordered_json reminders_view(const DashboardState& dash) {
  proactive::ProactiveStore& store = *dash.proactive;
  nlohmann::ordered_json reminders = nlohmann::ordered_json::array();
  for (const proactive::Reminder& reminder : store.reminders()) reminders.push_back(reminder_json(reminder));
  proactive::ProactiveSettings settings = store.settings();
  std::vector<proactive::ProactiveMessage> history = store.history();
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  std::size_t position = 0;
  for (const proactive::ProactiveMessage& entry : std::views::reverse(history)) {
    if (position == kHistoryRows) break;
    std::string at = history_time(entry.at, store.zone());
    rows.push_back({{"id", std::to_string(position) + "-" + at + "-" + entry.kind},
                    {"at", at},
                    {"kind", entry.kind},
                    {"text", entry.text}});
    ++position;
  }
  return {{"reminders", std::move(reminders)},
          {"morningBrief", settings.morning_brief},
          {"morningTime", settings.morning_time},
          {"eveningWrap", settings.evening_wrap},
          {"eveningTime", settings.evening_time},
          {"nudges", settings.nudges},
          {"history", std::move(rows)}};
}

commands::CommandResult update_reminders(const DashboardState& dash, const RemindersUpdatePayload& payload) {
  const std::optional<std::string> morning_time = trimmed_time(payload.morning_time);
  const std::optional<std::string> evening_time = trimmed_time(payload.evening_time);
  for (const auto& [morning, time] : {std::pair{true, &morning_time}, std::pair{false, &evening_time}}) {
    if (!*time) continue;
    if (auto refusal = proactive::brief_time_refusal(morning, **time)) return std::unexpected(std::string(*refusal));
  }
  // One reload, change and save, so that a reminder tool's change of the same moment stays.
  dash.proactive->change([&](proactive::StoreData& data) {
    proactive::ProactiveSettings& settings = data.settings;
    if (payload.morning_brief) settings.morning_brief = *payload.morning_brief;
    if (morning_time) settings.morning_time = *morning_time;
    if (payload.evening_wrap) settings.evening_wrap = *payload.evening_wrap;
    if (evening_time) settings.evening_time = *evening_time;
    if (payload.nudges) settings.nudges = *payload.nudges;
    return true;
  });
  return reminders_view(dash);
}

nlohmann::ordered_json cancel_reminder(const DashboardState& dash, std::string_view id) {
  dash.proactive->cancel_reminder(id);
  return reminders_view(dash);
}

}  // namespace zanvel::dashboard
