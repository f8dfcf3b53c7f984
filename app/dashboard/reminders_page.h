// The reminders page: the scheduled reminders, the brief and nudge switches with the brief times,
// and the latest delivered nudges, read and changed through the one proactive store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "core/json/describe.h"

namespace zanvel::dashboard {

struct RemindersUpdatePayload {
  std::optional<bool> nudges;
  std::optional<bool> morning_brief;
  std::optional<std::string> morning_time;
  std::optional<bool> evening_wrap;
  std::optional<std::string> evening_time;
};

constexpr auto describe_json(json::Tag<RemindersUpdatePayload>) {
  return json::record("RemindersUpdatePayload", json::field("nudges", &RemindersUpdatePayload::nudges),
                      json::field("morningBrief", &RemindersUpdatePayload::morning_brief),
                      json::field("morningTime", &RemindersUpdatePayload::morning_time),
                      json::field("eveningWrap", &RemindersUpdatePayload::evening_wrap),
                      json::field("eveningTime", &RemindersUpdatePayload::evening_time));
}

// RemindersView {reminders, morningBrief, morningTime, eveningWrap, eveningTime, nudges, history}.
nlohmann::ordered_json reminders_view(const DashboardState& dash);

// Applies the given fields in one reload-change-save of the store; a time the brief does not
// take refuses the whole update with its reason and changes nothing.
commands::CommandResult update_reminders(const DashboardState& dash, const RemindersUpdatePayload& payload);

// Removes the first reminder of that id; nothing when none has it.
nlohmann::ordered_json cancel_reminder(const DashboardState& dash, std::string_view id);

}  // namespace zanvel::dashboard
