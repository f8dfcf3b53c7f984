// Which declared tools the voice agent answers itself, which can run here and which are only
// planned (with the milestone that brings them), and the pointer/keyboard and reminder groups.
// Pure functions over constant tables; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::agent::tool_dispatch {

enum class Availability : std::uint8_t { Core = 0, Available = 1, Planned = 2 };

struct ToolAvailability {
  std::string_view name;
  Availability availability;
  std::string_view milestone;  // empty unless Planned
};

// The row of `name` (byte for byte), or none.
std::optional<ToolAvailability> tool_availability(std::string_view name);

// drag, click, scroll, type_text, move_mouse, press_keys.
bool is_input_tool(std::string_view name);

// set_briefs, set_reminder, nudge_history, list_reminders, cancel_reminder.
bool is_reminder_tool(std::string_view name);

// The refusal texts of the tool front doors.
std::string planned_text(std::string_view name, std::string_view milestone);
std::string no_input_backend_text(std::string_view name);
std::string no_desktop_backend_text(std::string_view name);
std::string unknown_tool_text(std::string_view name);

}  // namespace zanvel::agent::tool_dispatch
