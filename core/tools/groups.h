// The declaration groups that the catalogue appends: desktop, memory and file tools; the coding
// hand-off and companion agents chat; agent sessions; GitHub and web search; calendar and mail.
// Each call builds a new list from constant texts; safe to call from any thread.
#pragma once

#include <vector>

#include "core/tools/declaration.h"

namespace zanvel::tools::declarations {

// Moves the declarations of `more` to the end of `list`.
void append(std::vector<ToolDeclaration>& list, std::vector<ToolDeclaration> more);

// list_open ... pause_capture: sixteen declarations in a fixed order.
std::vector<ToolDeclaration> desktop_tools(HostPlatform platform);

// hand_off_task.
ToolDeclaration handoff_tool(HostPlatform platform);

// zanvel_agents_tasks, zanvel_agents_reply, zanvel_agents_answer.
std::vector<ToolDeclaration> agents_chat_tools();

// ask_question, agent_list_sessions, agent_read_context, agent_send_prompt, agent_stop,
// agent_answer_question.
std::vector<ToolDeclaration> agent_session_tools(HostPlatform platform);

// github_inbox, github_my_work, github_search, github_read, github_comment, github_connect.
std::vector<ToolDeclaration> github_tools();

// web_search: declared on its own, never part of the catalogue.
ToolDeclaration web_search_tool();

// calendar_find, calendar_change, calendar_delete, calendar_connect.
std::vector<ToolDeclaration> calendar_tools();

// mail_find, mail_read, mail_draft.
std::vector<ToolDeclaration> mail_tools();

}  // namespace zanvel::tools::declarations
