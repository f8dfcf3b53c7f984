#include "core/memory/dream.h"

#include <chrono>

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/memory/passes.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/memory/sessions.h"
#include "core/util/keep_aside.h"
#include "core/util/wall_clock.h"

namespace zanvel::memory::dream {
namespace {

constexpr std::size_t kShownNotes = 200;
constexpr std::size_t kShownInbox = 60;
constexpr std::size_t kShownSessions = 10;
constexpr std::size_t kWorthNotes = 5;
constexpr std::size_t kWorthCoreChars = 1400;

bool in_inbox(const MemoryEntry& entry) { return entry.id.starts_with("inbox/"); }

bool worth_shrinking(const Snapshot& snapshot) {
  if (snapshot.notes.size() > kWorthNotes || files::count_chars(snapshot.core) > kWorthCoreChars) return true;
  return std::any_of(snapshot.notes.begin(), snapshot.notes.end(), in_inbox);
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return out;
}

std::optional<double> parse_state(const std::string& text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto at = value.find("lastDreamAt");
  if (at == value.end() || !at->is_number()) return std::nullopt;
  return at->get<double>();
}

std::string reply_sizes(const nlohmann::json& reply) {
  std::vector<std::string> items;
  for (const char* name : {"archive", "delete", "rewrite", "promote", "links"}) {
    const auto it = reply.find(name);
    items.push_back(fmt::format("{} {}", name, it != reply.end() && it->is_array() ? it->size() : 0));
  }
  return fmt::format("{}", fmt::join(items, ", "));
}

// Clears the running flag when the pass ends, also when its task is dropped.
class RunningGuard {
 public:
  explicit RunningGuard(MemoryStore& store) : store_(store) {}
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;
  ~RunningGuard() { mark_dream_done(store_); }

 private:
  MemoryStore& store_;
};

}  // namespace

std::optional<double> read_last_dream(const std::filesystem::path& path) {
  const auto text = read_text(path);
  if (!text) {
    log::write_line("memory: " + text.error().message());
    return std::nullopt;
  }
  if (!*text) return 0;
  return parse_state(**text).value_or(0);
}

void write_dream_state(const std::filesystem::path& path, double time) {
  const auto text = read_text(path);
  if (!text) {
    log::write_line("memory: dream state left as it is: " + text.error().message());
    return;
  }
  if (*text && !parse_state(**text)) {
    (void)util::keep_bad_file("memory", path, "not a JSON object with a number lastDreamAt");
  }
  (void)store::write_file_atomic(path, nlohmann::json{{"lastDreamAt", time}}.dump());
}

std::optional<Snapshot> is_dream_due(MemoryStore& store, bool force) {
  return store
      .with_state(FolderAccess::Shared,
                  [&](MemoryState& state) -> std::optional<Snapshot> {
                    if (state.dreaming) return std::nullopt;
                    // No pass while the state or core.md does not read: its reply would replace them.
                    const auto last = read_last_dream(state.dream_state);
                    if (!last) return std::nullopt;
                    const auto core = read_text(state.core);
                    if (!core) {
                      log::write_line("memory: no dream pass: " + core.error().message());
                      return std::nullopt;
                    }
                    Snapshot snapshot;
                    for (const auto& note : *store::load_notes(state.folders, state.cache)) {
                      snapshot.notes.push_back(note.entry);
                    }
                    snapshot.core = core->value_or("");
                    if (!force && !(worth_shrinking(snapshot) && util::unix_now() - *last >= kDreamInterval)) {
                      return std::nullopt;
                    }
                    state.dreaming = true;
                    return snapshot;
                  })
      .value_or(std::nullopt);
}

std::string note_line(const MemoryEntry& entry) {
  std::string line = entry.id + " [" + entry.kind + "] (" + entry.title + "): " + entry.text;
  if (!entry.links.empty()) line += " -> links: " + fmt::format("{}", fmt::join(entry.links, ", "));
  return line;
}

DreamInput build_dream_input(MemoryStore& store, const std::vector<MemoryEntry>& notes, std::string_view core) {
  std::vector<std::string> stored;
  std::size_t stored_count = 0;
  std::vector<std::string> inbox;
  DreamInput input;
  for (const auto& note : notes) {
    if (in_inbox(note)) {
      if (inbox.size() >= kShownInbox) continue;
      inbox.push_back(note_line(note));
      input.inbox_ids.push_back(note.id);
    } else if (note.kind != "meeting") {
      if (++stored_count <= kShownNotes) stored.push_back(note_line(note));
    }
  }
  const auto sessions = store::recent_sessions(store, kShownSessions);
  input.text = fmt::format(
      "Today: {}\nCore memory ({} chars, target <= 1500):\n{}\n\nNotes ({}):\n{}\n\nInbox ({}):\n{}\n\nRecent "
      "sessions:\n{}",
      passes::local_date(util::unix_now()), files::count_chars(core), core, stored_count, joined_lines(stored),
      inbox.size(), joined_lines(inbox), joined_lines(sessions));
  return input;
}

void mark_dream_done(MemoryStore& store) {
  (void)store.with_state(FolderAccess::Shared, [](MemoryState& state) {
    state.dreaming = false;
    return true;
  });
}

}  // namespace zanvel::memory::dream

namespace zanvel::memory::passes {

boost::asio::awaitable<bool> run_dream(MemoryStore& store, MemoryModel& model, bool force) {
  auto snapshot = dream::is_dream_due(store, force);
  if (!snapshot) co_return false;
  const dream::RunningGuard running(store);
  const auto input = dream::build_dream_input(store, snapshot->notes, snapshot->core);
  auto reply = co_await ask_memory_model(model, dream::dream_prompt(), input.text);
  if (!reply) {
    log::write_line("memory: dream failed: " + reply.error().message());
    co_return false;
  }
  log::write_line("memory: dream reply: " + dream::reply_sizes(*reply));
  std::vector<MemoryEntry> notes;
  for (auto& note : snapshot->notes) {
    if (note.kind != "meeting") notes.push_back(std::move(note));
  }
  const bool changed = store
                           .with_state(FolderAccess::Exclusive,
                                       [&](MemoryState& state) {
                                         const bool applied =
                                             dream::apply_dream_actions(state, *reply, notes, input.inbox_ids);
                                         dream::write_dream_state(state.dream_state, util::unix_now());
                                         return applied;
                                       })
                           .value_or(false);
  if (changed) {
    repo::commit_all(store, "chore(dream): consolidate and shrink memory");
    log::write_line("memory: dream pass consolidated and shrank memory");
  }
  co_return changed;
}

}  // namespace zanvel::memory::passes
