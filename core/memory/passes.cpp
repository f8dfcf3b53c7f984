#include "core/memory/passes.h"

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/json/members.h"
#include "core/log/log.h"
#include "core/memory/repo.h"
#include "core/memory/sessions.h"
#include "core/util/text.h"
#include "core/util/wall_clock.h"

namespace zanvel::memory::passes {

using json::string_member;
using json::array_member;
namespace {

constexpr std::size_t kExtractionNotes = 40;
constexpr std::size_t kConsolidationNotes = 120;
constexpr std::size_t kExchangeTextChars = 4000;
constexpr std::size_t kTranscriptTailChars = 12000;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

bool delete_notes(MemoryState& state, const nlohmann::json& reply, const std::set<std::string>& known) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::string> deleted_ids;
  for (const auto& item : array_member(reply, "delete")) {
    if (!item.is_object()) continue;
    auto id = string_member(item, "id");
    if (!id) continue;
    deleted_ids.insert(*id);
    pairs.emplace_back(std::move(*id), string_member(item, "duplicate_of").value_or(""));
  }
  bool changed = false;
  for (const auto& [id, duplicate_of] : pairs) {
    if (!known.contains(id)) continue;
    if (!duplicate_of.empty() &&
        (!known.contains(duplicate_of) || duplicate_of == id || deleted_ids.contains(duplicate_of))) {
      continue;
    }
    const auto path = note_path(state.root, id);
    std::error_code ignored;
    if (path && std::filesystem::remove(*path, ignored)) changed = true;
  }
  return changed;
}

bool rewrite_notes(MemoryState& state, const nlohmann::json& reply, const std::set<std::string>& known) {
  bool changed = false;
  for (const auto& item : array_member(reply, "rewrite")) {
    if (!item.is_object()) continue;
    const auto id = string_member(item, "id");
    const auto raw_text = string_member(item, "text");
    if (!id || !raw_text || !known.contains(*id)) continue;
    const std::string text = store::redact_text(*raw_text);
    const auto path = note_path(state.root, *id);
    if (text.empty() || !path) continue;
    const auto note = store::read_note(*path, *id);
    if (!note) continue;
    std::string title = note->title;
    if (const auto given = string_member(item, "title")) {
      if (auto cleaned = store::clean_title(*given); !cleaned.empty()) title = std::move(cleaned);
    }
    if (store::write_file_atomic(*path, store::render_note(note->kind, title, util::unix_now(), text, note->links))) {
      changed = true;
    }
  }
  return changed;
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> ask_memory_model(MemoryModel& model,
                                                                                    std::string system,
                                                                                    std::string user) {
  auto reply = co_await model.generate(std::string(kMemoryModel), model::build_request(system, user));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return model::parse_reply(model.model_asked(kMemoryModel), *reply);
}

std::string extraction_system_text() {
  const std::vector<std::string> lines = {
      "You maintain long-term memory for Zanvel, a voice and chat assistant on the user's PC.",
      "From one exchange, extract only durable items that would change how Zanvel acts in a future conversation:",
      "facts about the user, preferences, procedures (which app/steps accomplished a task), or key people they "
      "mention.",
      "Learn about the user only from what the user said or did. Zanvel's reply is not evidence about the user: she "
      "can mishear or answer in the wrong language. Never save something that appears only in Zanvel's reply, such "
      "as what she looked up, read on the screen or explained.",
      "The user's words are often speech-to-text. When a name, product or number looks misheard or garbled, skip the "
      "item instead of saving it literally.",
      "Skip a request to build or change Zanvel itself (a new feature, a bug, a design idea): that is work for an "
      "agent, not a fact about the user. How the user wants Zanvel to behave with them is still a preference.",
      "Skip a person who is only named in a question. Save a procedure only when the listed actions show two or more "
      "steps that are not obvious; opening an app by name is never a procedure, and never add steps the actions do "
      "not show.",
      "Ignore small talk, jokes and test answers, one-off requests, transient testing remarks, and anything already "
      "in core memory or stored notes.",
      "Return JSON: {\"memories\":[{\"kind\":\"fact|preference|procedure|person\",\"title\":\"the note's point as a "
      "short claim, 3-8 words, e.g. 'Prefers a casual tone'\",\"text\":\"one self-contained sentence\"}]}.",
      "Return an empty list when nothing is worth keeping. Most exchanges contain nothing worth keeping.",
  };
  return join(lines, "\n");
}

std::string extraction_user_text(const std::vector<MemoryEntry>& notes, std::string_view core,
                                 std::string_view user_text, std::string_view reply_text,
                                 const std::vector<std::string>& actions) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < notes.size() && i < kExtractionNotes; ++i) {
    lines.push_back(fmt::format("- [{}] {}: {}", notes[i].kind, notes[i].title, notes[i].text));
  }
  return fmt::format("Core memory:\n{}\n\nAlready stored:\n{}\n\nExchange:\nUser: {}\nActions taken: {}\nZanvel: {}",
                     core, join(lines, "\n"), files::first_chars(user_text, kExchangeTextChars), join(actions, "; "),
                     files::first_chars(reply_text, kExchangeTextChars));
}

std::string consolidation_system_text() {
  const std::vector<std::string> lines = {
      "You run the end-of-conversation memory pass for Zanvel on the user's PC.",
      "Return JSON: {\"summary\": string, \"delete\": [{\"id\": string, \"duplicate_of\": string}], \"rewrite\": "
      "[{\"id\": string, \"title\": string, \"text\": string}]}.",
      "Facts about the user come only from what the user said or did, never from Zanvel's own replies.",
      "summary: one to two concrete sentences on what happened, so Zanvel can pick up next time.",
      "Stored notes are the source of truth unless this conversation shows one is wrong (for example the user "
      "corrected Zanvel). Core memory is shown for context only: you cannot change it, and you never delete a note "
      "just because core memory mentions it.",
      "delete: exact duplicate note ids, naming the id that stays in duplicate_of; or notes this conversation shows "
      "are wrong, with duplicate_of \"\". Usually empty.",
      "rewrite: notes that should be merged or corrected, using their exact id (e.g. \"notes/foo.md\"). A title "
      "states the note's point as a short claim (\"Prefers a casual tone\", not \"Tone preference\"); retitle notes "
      "whose title does not.",
  };
  return join(lines, "\n");
}

std::string consolidation_user_text(const std::vector<MemoryEntry>& notes, std::string_view core,
                                    std::string_view transcript) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < notes.size() && i < kConsolidationNotes; ++i) {
    lines.push_back(fmt::format("{} [{}] {}: {}", notes[i].id, notes[i].kind, notes[i].title, notes[i].text));
  }
  return fmt::format("Core memory:\n{}\n\nStored notes (id [kind] title: text):\n{}\n\nConversation transcript:\n{}",
                     core, join(lines, "\n"), files::last_chars(transcript, kTranscriptTailChars));
}

boost::asio::awaitable<void> extract_exchange(MemoryStore& store, MemoryModel& model, std::string user_text,
                                              std::string reply_text, std::vector<std::string> actions) {
  if (files::count_chars(user_text) + files::count_chars(reply_text) < 13) co_return;
  const std::string user =
      extraction_user_text(store::list_items(store), store::read_core(store), user_text, reply_text, actions);
  auto reply = co_await ask_memory_model(model, extraction_system_text(), user);
  if (!reply) {
    log::write_line("memory: learning failed: " + reply.error().message());
    co_return;
  }
  for (const auto& item : array_member(*reply, "memories")) {
    if (!item.is_object()) continue;
    const auto text = string_member(item, "text");
    if (!text) continue;
    std::string kind = string_member(item, "kind").value_or("fact");
    if (files::to_lower(util::trim_whitespace(kind)) == "core") kind = "fact";
    const auto title = string_member(item, "title");
    if (store::remember(store, kind, *text, title, true)) {
      log::write_line(fmt::format("memory: learned a note ({} chars, inbox)", files::count_chars(*text)));
    }
  }
}

boost::asio::awaitable<void> consolidate_session(MemoryStore& store, MemoryModel& model, std::string transcript) {
  const std::string_view trimmed = util::trim_whitespace(transcript);
  if (files::count_chars(trimmed) < 21) co_return;
  std::vector<MemoryEntry> notes;
  for (auto& note : store::list_items(store)) {
    if (note.kind != "meeting") notes.push_back(std::move(note));
  }
  const std::string user = consolidation_user_text(notes, store::read_core(store), trimmed);
  auto reply = co_await ask_memory_model(model, consolidation_system_text(), user);
  if (!reply) {
    log::write_line("memory: consolidation failed: " + reply.error().message());
    co_return;
  }
  const auto changed = store.with_state(FolderAccess::Exclusive,
                                        [&](MemoryState& state) { return apply_session_reply(state, *reply, notes); });
  if (!changed) co_return;  // the store logged why it could not be locked
  if (*changed) repo::commit_all(store, "chore(memory): consolidate session");
  log::write_line("memory: consolidated session");
}

bool apply_session_reply(MemoryState& state, const nlohmann::json& reply, const std::vector<MemoryEntry>& notes) {
  if (!reply.is_object()) return false;
  bool changed = false;
  if (const auto summary = string_member(reply, "summary"); summary && !util::trim_whitespace(*summary).empty()) {
    append_session_summary(state.sessions, *summary, util::unix_now());
    changed = true;
  }
  std::set<std::string> known;
  for (const auto& note : notes) known.insert(note.id);
  changed = delete_notes(state, reply, known) || changed;
  changed = rewrite_notes(state, reply, known) || changed;
  if (changed) state.cache.drop();
  return changed;
}

}  // namespace zanvel::memory::passes
