#include <fmt/format.h>

#include "core/tools/inline_tools.h"

namespace zanvel::tools::declarations::inline_tools {
namespace {

constexpr const char* kCalendarEventDescription =
    "Book a Google Calendar event. The title is the short name of the thing in the user's own "
    "words, never the whole sentence and never invented: \"I'm going to the gym at 8:30\" \u2192 "
    "Gym, \"coffee with Sam Monday at 3\" \u2192 Coffee with Sam, \"block out time to write the "
    "quarterly report\" \u2192 Write the quarterly report. If a name may be misheard, ask for the "
    "spelling first. details only if the user said more; \"at <place>\" goes in location. The "
    "first call saves nothing and returns ask: say it word for word and wait. Only after a clear "
    "yes (yes, yep, save it, go ahead, do it) call again with exactly the same arguments, adding "
    "notify with their answer if it asks about emailing guests. A correction: call with the "
    "changed arguments and read back again. No or cancel: don't call again; say \"Cancelled, "
    "nothing saved.\" If it opens a form in Chrome instead, read it back and ask the user to "
    "click Save.";

}  // namespace

ToolDeclaration guide_tool() {
  return declare_object(
      "zanvel_guide",
      "Read Zanvel's own manual before answering how to use or troubleshoot Zanvel. Omit topic "
      "to see the available sections.",
      object_schema({{"topic", property_schema("A manual section: talk, write, setup, drop, chat, "
                                               "desktop, memory, activity, reminders, "
                                               "connections, account, or settings.",
                                               "STRING")}}));
}

ToolDeclaration list_projects() {
  return declare_object("list_projects",
                        "The user's coding projects from Zanvel Chat (name and folder), most "
                        "recently used first. Call it to find the folder for hand_off_task.",
                        object_schema({}));
}

ToolDeclaration list_agent_threads() {
  nlohmann::json kind = {{"type", "STRING"},
                         {"enum", {"complex", "casual"}},
                         {"description", "Only this agent's threads; leave empty for all"}};
  return declare_object(
      "list_agent_threads",
      "The user's Complex and Casual threads (sessions) in Zanvel Chat across all projects, "
      "newest first, at most 25: id, agent (complex, casual or another agent), title, project, "
      "status and last update.",
      object_schema({{"kind", std::move(kind)}}));
}

ToolDeclaration open_agent_thread() {
  return declare_object(
      "open_agent_thread", "Open a thread in the Zanvel Chat window by its id from "
                           "list_agent_threads.",
      with_required(
          object_schema({{"id", property_schema("Thread id from list_agent_threads", "STRING")}}),
          {"id"}));
}

ToolDeclaration report_issue(const PlatformWords& words) {
  return declare_object(
      "report_issue",
      fmt::format("Open a GitHub issue on Zanvel's repository when the user reports a bug, "
                  "crash, or complaint about Zanvel. Shows a confirmation card first, then files "
                  "the issue via the local gh CLI with Zanvel version, {} version, and recent log "
                  "lines attached.",
                  words.operating_system),
      with_required(
          object_schema({
              {"title", property_schema("Short, clear issue title summarizing the problem",
                                        "STRING")},
              {"description", property_schema("What went wrong, what the user expected, and any "
                                              "context from the conversation",
                                              "STRING")},
              {"labels", property_schema("Optional comma-separated GitHub labels, for example "
                                         "bug or enhancement",
                                         "STRING")},
          }),
          {"title", "description"}));
}

std::vector<ToolDeclaration> reminder_tools() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_compact_tool(
      "set_reminder",
      "Set a reminder with either a local YYYY-MM-DD HH:mm time or in_minutes. Use every_minutes "
      "for a repeating interval, or prompt to answer the text as a request when due.",
      {{"text", "STRING"},
       {"when", "STRING"},
       {"in_minutes", "INTEGER"},
       {"repeat", "STRING"},
       {"every_minutes", "INTEGER"},
       {"prompt", "BOOLEAN"}},
      {"text"}));
  tools.push_back(declare_compact_tool(
      "list_reminders", "List scheduled reminders and their next local times.", {}, {}));
  tools.push_back(declare_compact_tool(
      "cancel_reminder", "Cancel a reminder by id or exact text that matches one reminder.",
      {{"id", "STRING"}, {"text", "STRING"}}, {}));
  tools.push_back(declare_compact_tool(
      "nudge_history",
      "Read recently delivered proactive messages (reminders, briefs, heads-ups), optionally "
      "searching their text. When the user says a keyword Zanvel offered to pick a topic back up, "
      "search for it.",
      {{"query", "STRING"}}, {}));
  tools.push_back(declare_compact_tool(
      "set_briefs", "Configure the morning brief and evening wrap. Times are local HH:mm.",
      {{"morning", "BOOLEAN"},
       {"evening", "BOOLEAN"},
       {"morning_time", "STRING"},
       {"evening_time", "STRING"}},
      {}));
  return tools;
}

std::vector<ToolDeclaration> calendar_booking_tools(const PlatformWords& words) {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_object(
      "calendar_event", kCalendarEventDescription,
      with_required(
          object_schema({
              {"title", property_schema("Short name in the user's words", "STRING")},
              {"start", property_schema("Local start time as YYYY-MM-DDTHH:MM, for example "
                                        "2026-12-07T15:00",
                                        "STRING")},
              {"minutes", property_schema("Length in minutes, default 30", "INTEGER")},
              {"guests", property_schema("Guest email addresses, comma-separated; full addresses "
                                         "only",
                                         "STRING")},
              {"account", property_schema("Email of the Google account whose calendar gets the "
                                          "event",
                                          "STRING")},
              {"time_zone",
               property_schema(fmt::format("IANA zone the start time is in, for example "
                                           "Europe/London; default the {}'s",
                                           words.platform_word),
                               "STRING")},
              {"details", property_schema("Optional description", "STRING")},
              {"location", property_schema("Optional place or call link", "STRING")},
              {"notify", property_schema("Email the guests an invitation: only what the user "
                                         "answered",
                                         "BOOLEAN")},
          }),
          {"title", "start", "account"})));
  tools.push_back(declare_object(
      "calendar_day",
      "Open one day of Google Calendar in Chrome, in the right account, to change an event on "
      "screen when Google Calendar isn't connected. Defaults to the day and account of the event "
      "Zanvel last opened. Its result says how to edit on the page.",
      object_schema({
          {"day", property_schema("YYYY-MM-DD; default the last event's day", "STRING")},
          {"account", property_schema("Google account email; default the last event's account",
                                      "STRING")},
      })));
  return tools;
}

std::vector<ToolDeclaration> voice_tail() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool("end_conversation",
                               "Close the conversation when the user says goodbye or asks you to "
                               "stop listening.",
                               {}, {}));
  tools.push_back(declare_tool(
      "ignore_audio",
      "Call instead of replying when what you heard was not meant for you: background noise, "
      "music, a TV, or people talking to each other. Say nothing.",
      {}, {}));
  return tools;
}

ToolDeclaration run_shell(const PlatformWords& words) {
  return declare_tool(
      "run_shell",
      fmt::format("Run a {} command on the {} and return its output. Use for files, system info "
                  "and scripting.",
                  words.shell, words.platform_word),
      {{"command", property_schema("Command line", "STRING")}}, {"command"});
}

}  // namespace zanvel::tools::declarations::inline_tools
