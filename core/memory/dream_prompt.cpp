#include <array>
#include <string_view>

#include "core/memory/dream.h"

namespace zanvel::memory::dream {
namespace {

constexpr std::array<std::string_view, 13> kPromptLines = {
    "You run Zanvel's periodic memory shrink and hygiene pass (dream).",
    "Goal: make memory smaller, cleaner and less redundant; never let it accumulate noise.",
    "Return JSON: {\"core\": string, \"archive\": [{\"id\": string, \"reason\": string}], \"delete\": [{\"id\": string, "
    "\"duplicate_of\": string}], \"rewrite\": [{\"id\": string, \"title\": string, \"text\": string}], \"promote\": "
    "[{\"id\": string, \"kind\": string, \"title\": string, \"text\": string}], \"links\": [{\"id\": string, \"links\": "
    "[string]}]}.",
    "Notes about one project are checked against that project's code in a separate pass and are not shown here; judge "
    "an inbox note tagged with a project like any other, and keep its tag when you promote it.",
    "core: a concise core.md of at most 1400 characters. Keep stable identity, work, tools and lasting preferences; "
    "remove one-off test remarks and stale items; add a line only when a stored note supports it, and remove a line "
    "that a stored note contradicts.",
    "archive: stale, transient or one-off notes to move to ARCHIVE.md, named by exact note id. Also archive, from "
    "stored notes and inbox alike, requests to build or change Zanvel itself, procedures that only open an app, and "
    "notes whose names or numbers look misheard. A clear title does not make a note true: never tidy such a note into "
    "a confident claim.",
    "delete: duplicate notes, with duplicate_of holding the id of the note that stays.",
    "rewrite: merge overlapping notes into one clear note, update outdated notes cleanly, and retitle every note whose "
    "title is a topic label instead of a short claim of its point (\"Casual tone preference\" becomes \"Prefers a "
    "casual tone\").",
    "promote: inbox notes are new and unjudged: Zanvel's guesses from single exchanges, things the user or an agent "
    "asked her to keep, lessons moved in from the coding agents' project memory, and saved links, images and files of "
    "kind saved. Promote only lasting facts, preferences, procedures, people, lessons and saved items worth finding "
    "again, with kind one of fact, preference, procedure, person, lesson, saved (a saved item keeps kind saved) and a "
    "title that states a claim. When one repeats a stored note, rewrite that note instead. Every inbox note you do not "
    "promote is archived.",
    "Lessons (kind lesson) say how agents should work with the user, learned across projects: keep each short and "
    "general, and archive one that has gone stale.",
    "links: for every stored note that shares a person, project, tool, place or habit with other stored notes, the "
    "ids it should point to: at most 4, stored note ids only, never inbox ids. Repeat a note's current links when they "
    "still fit; an empty list removes them.",
    "Fading: each note is said to show {age, recalled}, the days since it changed and since Zanvel last used it "
    "(unknown for notes from before she kept count). Decide what fades, like human memory: rewrite old, rarely used "
    "notes down to their essence and archive the stale ones; lasting facts, preferences, people and procedures stay. "
    "Saved notes (kind saved) are things the user chose to keep: shorten them, and archive one only when it is clearly "
    "dead (an expired event, a finished task).",
    "Return empty archive, delete, rewrite and promote arrays when memory is already clean.",
};

}  // namespace

std::string dream_prompt() {
  std::string prompt;
  for (std::size_t i = 0; i < kPromptLines.size(); ++i) {
    if (i > 0) prompt += '\n';
    prompt += kPromptLines[i];
  }
  return prompt;
}

}  // namespace zanvel::memory::dream
