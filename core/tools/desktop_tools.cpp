#include <fmt/format.h>

#include "core/tools/groups.h"

namespace zanvel::tools::declarations {
namespace {

constexpr const char* kDrawDescription =
    "Draw on the user's screen, each mark tied to a short spoken line: either a clean 3D hologram "
    "(built from boxes, cylinders, cones, spheres, capsules, toruses, tubes, 3D arrows, pipes, "
    "gears, springs, polyhedra, extrusions, lathes and organic blobs, with crisp labels and subtle "
    "motion) or 2D marks (rings, arrows, frames, name pills, notes) on what is visible. Prefer 3D "
    "generously for explanations, concepts, system architectures, flows, mechanisms, objects and "
    "scenes; use 2D marks when pointing at specific UI elements on screen. Call it on your own, "
    "without being asked, whenever a picture would explain better than words. Never refuse a "
    "drawing or 3D request because the subject is abstract, complex or stylized: always call draw "
    "and try your best. It looks at the screen itself and starts drawing at once. In voice mode, "
    "say a brief 2 to 4 word intro as it starts, then speak each explanation line smoothly as it "
    "arrives without calling other tools.";

constexpr const char* kRecallDescription =
    "Search Zanvel's Markdown memory (facts, preferences, procedures, people), daily summaries, "
    "and screen activity. Use scope 'all' (default), 'memory', 'activity', 'recent' (pass minutes "
    "in query or empty for 30), or 'summary' (pass today, yesterday, this week, last week, or "
    "YYYY-MM-DD in query).";

constexpr const char* kRememberDescription =
    "Save a lasting fact, preference, procedure, or person note to Zanvel's memory, or pass kind "
    "'core' to add a standing line to core.md. Also keeps things the user wants to find again: "
    "pass url for a link, page or file (list_tabs gives the page they are on) and Zanvel reads "
    "and files it; in text chat pass attachment true to keep the image or file they just sent, "
    "with your own summary as text. Save links, images and files the user sends unless it is only "
    "a quick question about a screenshot.";

std::vector<ToolDeclaration> screen_and_lesson_tools(const PlatformWords& words) {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "list_open",
      "List the screens, every running app with its window titles and which screen each window "
      "is on.",
      {}, {}));
  tools.push_back(declare_tool(
      "open_app",
      fmt::format("Open or bring forward a {} app. It searches the installed apps by name (part "
                  "of the name is enough); when several match, nothing opens and it returns their "
                  "names to choose from.",
                  words.platform_word),
      {{"name", property_schema(fmt::format("App name or part of it, for example {}",
                                            words.browsers_short),
                                "STRING")}},
      {"name"}));
  tools.push_back(declare_tool(
      "list_tabs",
      fmt::format("List the open tabs in {} (those that are running) with each tab's id, title "
                  "and address.",
                  words.browsers_and),
      {}, {}));
  tools.push_back(declare_tool(
      "switch_tab",
      fmt::format("Bring a {} tab to the front by its id from list_tabs.", words.browsers_or),
      {{"id", property_schema("Tab id from list_tabs", "STRING")}}, {"id"}));
  tools.push_back(declare_tool("open_url", "Open a URL in the default browser.",
                               {{"url", property_schema("Full URL including https://", "STRING")}},
                               {"url"}));
  tools.push_back(declare_tool(
      "draw", kDrawDescription,
      {{"request", property_schema("What to show, then the two to five short points you will "
                                   "say about it, in order",
                                   "STRING")}},
      {"request"}));
  tools.push_back(declare_tool(
      "replay_lesson",
      "Replay a drawing that was saved earlier, spoken aloud. Leave name empty for the latest.",
      {{"name", property_schema("Some words of the lesson's title, or empty", "STRING")}}, {}));
  return tools;
}

std::vector<ToolDeclaration> memory_tools() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "recall", kRecallDescription,
      {{"query", property_schema("What to look for, a period for scope=summary, or minutes for "
                                 "scope=recent",
                                 "STRING")},
       {"scope", property_schema("all, memory, activity, recent, or summary", "STRING")},
       {"days", property_schema("Days back for activity search, default 30", "INTEGER")}},
      {"query"}));
  tools.push_back(declare_tool(
      "remember", kRememberDescription,
      {{"text", property_schema("One self-contained sentence; for a saved item, what it is and "
                                "what is worth finding later",
                                "STRING")},
       {"kind", property_schema("fact, preference, procedure, person, or core", "STRING")},
       {"title", property_schema("Optional short 2-5 word title", "STRING")},
       {"url", property_schema("Link or file path to read and save, e.g. https://... or "
                               "~/Downloads/menu.pdf",
                               "STRING")},
       {"attachment", property_schema("Text chat only: keep the image or file in the user's "
                                      "latest message",
                                      "BOOLEAN")},
       {"source", property_schema("Where it came from, when known", "STRING")},
       {"collection", property_schema("Short plural label for saved items, e.g. Recipes, Ideas, "
                                      "Reads, Places",
                                      "STRING")}},
      {"text"}));
  tools.push_back(declare_tool(
      "read_snapshots",
      "Read the full verbatim captured text of activity snapshots by comma-separated id. Always "
      "call this before quoting exact wording or numbers from a screen search.",
      {{"ids", property_schema("Comma-separated snapshot ids from recall", "STRING")}}, {"ids"}));
  return tools;
}

std::vector<ToolDeclaration> file_tools(const PlatformWords& words) {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "list_files",
      fmt::format("List a folder's files and subfolders (three levels deep) on the {}, "
                  "read-only. Use it to find your way around the user's projects (list_projects "
                  "gives their folders) and their docs: README, AGENTS.md, docs/.",
                  words.platform_word),
      {{"path", property_schema(fmt::format("Folder, absolute or starting with ~, for example "
                                            "{}/zanvel",
                                            words.projects_folder),
                                "STRING")}},
      {"path"}));
  tools.push_back(declare_tool(
      "read_file",
      fmt::format("Read a text file on the {}, read-only, such as source code, a README or other "
                  "documentation. Long files come in parts: pass next_line from the result as "
                  "from_line to read on.",
                  words.platform_word),
      {{"path", property_schema("File, absolute or starting with ~", "STRING")},
       {"from_line", property_schema("First line to read, default 1", "INTEGER")}},
      {"path"}));
  tools.push_back(declare_tool(
      "search_files",
      fmt::format("Find files under a folder on the {}, read-only, case-insensitive. names lists "
                  "files and folders whose name contains the query (instant, so search by a word "
                  "from the name first); matches lists file:line: text where a file's text "
                  "contains it.",
                  words.platform_word),
      {{"path", property_schema("Folder to search, absolute or starting with ~", "STRING")},
       {"query", property_schema("Exact text to find", "STRING")}},
      {"path", "query"}));
  return tools;
}

std::vector<ToolDeclaration> field_and_capture_tools(const PlatformWords& words) {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "read_field",
      "Read the text field where the user's cursor is, in any app: its whole text, what is "
      "selected, and the app. Call it before editing text that is already there.",
      {}, {}));
  tools.push_back(declare_tool(
      "write_text",
      fmt::format("Write text into the text field where the user's cursor is, in any app: it "
                  "replaces the selected text, or goes in at the cursor when nothing is selected; "
                  "replace_all swaps the field's whole text. Write the exact final text, never an "
                  "instruction: the user's own words when they ask you to type what they said, "
                  "otherwise your own finished text. The user can undo it with {}.",
                  words.undo_shortcut),
      {{"text", property_schema("The exact text to put in the field", "STRING")},
       {"replace_all", property_schema("Replace the field's whole text, for rewriting or editing "
                                       "what is there (read it first with read_field)",
                                       "BOOLEAN")}},
      {"text"}));
  tools.push_back(declare_tool(
      "pause_capture",
      "Pause passive screen capture for a number of minutes, indefinitely if omitted, or resume "
      "with 0.",
      {{"minutes", property_schema("Minutes to pause, 0 to resume, omit for indefinite",
                                   "INTEGER")}},
      {}));
  return tools;
}

}  // namespace

std::vector<ToolDeclaration> desktop_tools(HostPlatform platform) {
  const PlatformWords& words = platform_words(platform);
  std::vector<ToolDeclaration> tools;
  tools.reserve(16);
  append(tools, screen_and_lesson_tools(words));
  append(tools, memory_tools());
  append(tools, file_tools(words));
  append(tools, field_and_capture_tools(words));
  return tools;
}

}  // namespace zanvel::tools::declarations
