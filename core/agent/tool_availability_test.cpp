#include "core/agent/tool_availability.h"

#include <gtest/gtest.h>

namespace zanvel::agent::tool_dispatch {
namespace {

TEST(ToolAvailability, LooksNamesUpExactly) {
  struct Case {
    std::string_view name;
    std::optional<Availability> availability;
    std::string_view milestone;
  } cases[] = {
      {"draw", Availability::Planned, "M5 Screen & Lessons"},
      {"replay_lesson", Availability::Planned, "M5 Screen & Lessons"},
      {"write_text", Availability::Planned, "M6 Writer"},
      {"mail_read", Availability::Planned, "Gmail"},
      {"report_issue", Availability::Available, ""},
      {"set_briefs", Availability::Available, ""},
      {"end_conversation", Availability::Core, ""},
      {"look_at_screen", Availability::Core, ""},
      {"show_screen", Availability::Available, ""},
      {"calendar_find", Availability::Available, ""},
      {"press_keys", Availability::Available, ""},
      {"Draw", std::nullopt, ""},
      {"draw ", std::nullopt, ""},
      {"run_shell", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto row = tool_availability(c.name);
    ASSERT_EQ(row.has_value(), c.availability.has_value()) << c.name;
    if (!row) continue;
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->availability, *c.availability) << c.name;
    EXPECT_EQ(row->milestone, c.milestone) << c.name;
  }
}

TEST(ToolGroups, InputAndReminderTools) {
  for (std::string_view name : {"drag", "click", "scroll", "type_text", "move_mouse", "press_keys"}) {
    EXPECT_TRUE(is_input_tool(name)) << name;
    EXPECT_FALSE(is_reminder_tool(name)) << name;
  }
  for (std::string_view name : {"set_briefs", "set_reminder", "nudge_history", "list_reminders", "cancel_reminder"}) {
    EXPECT_TRUE(is_reminder_tool(name)) << name;
    EXPECT_FALSE(is_input_tool(name)) << name;
  }
  for (std::string_view name : {"calendar_find", "Click", "click ", "draw", "write_text", ""}) {
    EXPECT_FALSE(is_input_tool(name)) << name;
    EXPECT_FALSE(is_reminder_tool(name)) << name;
  }
}

}  // namespace
}  // namespace zanvel::agent::tool_dispatch
