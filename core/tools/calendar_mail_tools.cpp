#include "core/tools/groups.h"

namespace zanvel::tools::declarations {
namespace {

constexpr const char* kFindDescription =
    "Find events on the user's connected Google Calendars through the Calendar API. last true "
    "returns the event Zanvel just made or changed, for \"change it\". Otherwise pass any of query "
    "(title words), guest (a name or email), day, or from and to; account only when the user "
    "named a calendar, else every connected calendar is searched. Returns up to 5 events with id, "
    "account, title, when, guests (name, email, reply), organizer, location, call link and "
    "description: use it too for who is in a meeting, what it is about and where it is. Several "
    "matches: read them out and ask which; none: say so.";

constexpr const char* kChangeDescription =
    "Change an event found with calendar_find. Renames, length, location, description and "
    "reminders on an event with no guests save at once. Moving it, changing guests, or any change "
    "to an event with guests returns a question to ask instead: say it, wait for the user's "
    "answer, then call again with exactly the same arguments (adding notify when there are "
    "guests) only if they said yes. Titles are the short name in the user's words.";

constexpr const char* kConnectDescription =
    "Connect a Google account to Zanvel: opens Google's sign-in in the browser. gmail true also "
    "turns on Gmail, which searching, reading or drafting the user's email needs: the mail tools "
    "only exist once Gmail is on. Use when a calendar tool says an account isn't connected, or "
    "the user wants Zanvel to work with their email and there are no mail tools. Never open a "
    "Google sign-in page any other way.";

constexpr const char* kMailFindDescription =
    "Search the user's Gmail with Gmail search words, for example from:sam, subject:invoice, "
    "newer_than:7d, is:unread. account only when the user named one, else every account with "
    "Gmail on is searched. Returns up to 5 threads, newest first, with id, account, subject, "
    "from, date, message count, unread and a snippet. Read the matches out briefly; mail_read "
    "gives the whole thread.";

constexpr const char* kMailDraftDescription =
    "Save a Gmail draft. Zanvel never sends mail: the draft waits in Gmail's Drafts for the user "
    "to check and send. To reply, pass thread_id from mail_find; to and subject then default to "
    "the thread's. Write the body in the user's voice and keep it short unless they asked for "
    "more.";

// A property with a type and no description.
nlohmann::json bare(std::string_view type_word) { return {{"type", type_word}}; }

ToolDeclaration calendar_find() {
  return declare_object(
      "calendar_find", kFindDescription,
      object_schema({
          {"last", property_schema("The event Zanvel just made or changed", "BOOLEAN")},
          {"account",
           property_schema("Email of the calendar to search, only when the user named one",
                           "STRING")},
          {"query", property_schema("Words from the title", "STRING")},
          {"guest", property_schema("A guest's name or email", "STRING")},
          {"day", property_schema("YYYY-MM-DD", "STRING")},
          {"from", property_schema("YYYY-MM-DDTHH:MM local, start of the window", "STRING")},
          {"to", property_schema("YYYY-MM-DDTHH:MM local, end of the window", "STRING")},
      }));
}

ToolDeclaration calendar_change() {
  return declare_object(
      "calendar_change", kChangeDescription,
      with_required(
          object_schema({
              {"id", property_schema("Event id from calendar_find", "STRING")},
              {"account", property_schema("The event's account from calendar_find", "STRING")},
              {"title", bare("STRING")},
              {"start", property_schema("New local start YYYY-MM-DDTHH:MM; the length stays "
                                        "unless minutes is given",
                                        "STRING")},
              {"minutes", property_schema("New length in minutes", "INTEGER")},
              {"add_guests", property_schema("Emails to add, comma-separated", "STRING")},
              {"remove_guests", property_schema("Emails to remove, comma-separated", "STRING")},
              {"location", bare("STRING")},
              {"details", property_schema("New description", "STRING")},
              {"reminder_minutes",
               property_schema("One pop-up reminder this many minutes before", "INTEGER")},
              {"notify", property_schema("Email guests about the change: only what the user "
                                         "answered",
                                         "BOOLEAN")},
          }),
          {"id"}));
}

ToolDeclaration calendar_delete() {
  return declare_object(
      "calendar_delete",
      "Delete an event found with calendar_find. The first call returns the question to ask; "
      "call again with the same id (and notify if it has guests) only after the user says yes.",
      with_required(
          object_schema({
              {"id", bare("STRING")},
              {"account", property_schema("The event's account from calendar_find", "STRING")},
              {"notify", property_schema("Email guests a cancellation: only what the user "
                                         "answered",
                                         "BOOLEAN")},
          }),
          {"id"}));
}

ToolDeclaration calendar_connect() {
  return declare_object(
      "calendar_connect", kConnectDescription,
      object_schema({
          {"account", property_schema("Email of the Google account to connect, when known",
                                      "STRING")},
          {"gmail", property_schema("Also turn on Gmail for this account", "BOOLEAN")},
      }));
}

}  // namespace

std::vector<ToolDeclaration> calendar_tools() {
  std::vector<ToolDeclaration> tools;
  tools.reserve(4);
  tools.push_back(calendar_find());
  tools.push_back(calendar_change());
  tools.push_back(calendar_delete());
  tools.push_back(calendar_connect());
  return tools;
}

std::vector<ToolDeclaration> mail_tools() {
  std::vector<ToolDeclaration> tools;
  tools.reserve(3);
  tools.push_back(declare_object(
      "mail_find", kMailFindDescription,
      with_required(
          object_schema({
              {"query", property_schema("Gmail search words", "STRING")},
              {"account", property_schema("Email of the account to search, only when the user "
                                          "named one",
                                          "STRING")},
          }),
          {"query"})));
  tools.push_back(declare_object(
      "mail_read",
      "Read a Gmail thread found with mail_find: each message's sender, recipients, date and "
      "text, the latest 8 messages.",
      with_required(
          object_schema({
              {"id", property_schema("Thread id from mail_find", "STRING")},
              {"account", property_schema("The thread's account from mail_find", "STRING")},
          }),
          {"id"})));
  tools.push_back(declare_object(
      "mail_draft", kMailDraftDescription,
      with_required(
          object_schema({
              {"body", property_schema("The text of the email", "STRING")},
              {"to", property_schema("Recipient addresses, comma-separated; default the thread's "
                                     "sender when replying",
                                     "STRING")},
              {"cc", property_schema("Cc addresses, comma-separated", "STRING")},
              {"subject", property_schema("Subject; default Re: the thread's subject when "
                                          "replying",
                                          "STRING")},
              {"thread_id", property_schema("Thread id from mail_find, to reply in that thread",
                                            "STRING")},
              {"account", property_schema("Account the draft is saved in; the thread's account "
                                          "when replying",
                                          "STRING")},
          }),
          {"body"})));
  return tools;
}

}  // namespace zanvel::tools::declarations
