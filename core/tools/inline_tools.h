// The declarations that the catalogue makes itself, grouped as the catalogue appends them.
// Internal to the catalogue; pure functions, safe from any thread.
#pragma once

#include <vector>

#include "core/tools/declaration.h"

namespace zanvel::tools::declarations::inline_tools {

// look_at_screen, show_screen.
std::vector<ToolDeclaration> screen_view_tools();
// type_text, press_keys.
std::vector<ToolDeclaration> keyboard_tools(const PlatformWords& words);
// move_mouse, click, drag, scroll.
std::vector<ToolDeclaration> pointer_tools();

ToolDeclaration guide_tool();
ToolDeclaration list_projects();
ToolDeclaration list_agent_threads();
ToolDeclaration open_agent_thread();
ToolDeclaration report_issue(const PlatformWords& words);

// set_reminder, list_reminders, cancel_reminder, nudge_history, set_briefs.
std::vector<ToolDeclaration> reminder_tools();
// calendar_event, calendar_day.
std::vector<ToolDeclaration> calendar_booking_tools(const PlatformWords& words);

// end_conversation, ignore_audio: the voice list's tail.
std::vector<ToolDeclaration> voice_tail();
// run_shell: the chat list's tail.
ToolDeclaration run_shell(const PlatformWords& words);

}  // namespace zanvel::tools::declarations::inline_tools
