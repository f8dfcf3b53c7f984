#include "core/memory/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "core/files/unicode_text.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/memory/sessions.h"
#include "core/util/file_stamp.h"
#include "core/util/keep_aside.h"
#include "core/util/text.h"
#include "core/util/wall_clock.h"
#include "core/util/utf8.h"

namespace zanvel::memory {

MemoryStore::MemoryStore(std::filesystem::path root) : root_(std::move(root)) {
  state_.root = root_;
  state_.folders = {root_ / "notes", root_ / "people", root_ / "inbox"};
  state_.sessions = root_ / "sessions";
  state_.core = root_ / "core.md";
  state_.archive = root_ / "ARCHIVE.md";
  state_.dream_state = root_ / ".dream-state.json";
}

}  // namespace zanvel::memory

namespace zanvel::memory::store {
namespace {

constexpr std::size_t kCommitTitleChars = 60;

// core.md as stored, empty when it is missing or not UTF-8; an error when it could not be read
// (logged), so that nothing replaces it.
std::expected<std::string, MemoryError> read_core_file(const std::filesystem::path& core) {
  auto text = read_text(core);
  if (!text) {
    log::write_line("memory: " + text.error().message());
    return std::unexpected(text.error());
  }
  if (!*text || !util::is_valid_utf8(**text)) return std::string();
  return std::move(**text);
}

// A change time this close to the read may still be shared by a change made just after it.
constexpr std::chrono::milliseconds kChangeTimeSettle{50};

// core.md, read again only when the file's identity or change times moved.
std::string cached_core(MemoryState& state) {
  struct stat info {};
  if (::stat(state.core.c_str(), &info) != 0) {
    state.core_cache = {};
    return read_core_file(state.core).value_or(std::string());
  }
  const auto stamp = util::file_stamp(info);
  if (state.core_cache.trusted && state.core_cache.stamp == stamp) return state.core_cache.text;
  const bool trusted = util::stamp_settled(info, kChangeTimeSettle);
  auto text = read_core_file(state.core);
  if (!text) {
    state.core_cache = {};
    return std::string();
  }
  state.core_cache = {*text, stamp, trusted};
  return std::move(*text);
}

std::string_view without_bullet(std::string_view line) {
  line = util::trim_whitespace(line);
  if (line.starts_with("- ")) line.remove_prefix(2);
  return util::trim_whitespace(line);
}

// A fact is in core memory when a whole line says it, ignoring letter case and the bullet.
bool core_has_line(std::string_view core, std::string_view fact) {
  const std::string wanted = files::to_lower(without_bullet(fact));
  std::size_t start = 0;
  while (start <= core.size()) {
    const std::size_t end = std::min(core.find('\n', start), core.size());
    if (files::to_lower(without_bullet(core.substr(start, end - start))) == wanted) return true;
    start = end + 1;
  }
  return false;
}

enum class CoreOutcome { Unchanged, Written, Full, Failed };

std::optional<MemoryEntry> write_inbox_fact(MemoryState& state, std::string_view text) {
  auto entry = write_note(state.folders, state.cache, "fact", std::nullopt, text, util::unix_now(), true);
  if (entry) state.cache.drop();
  return entry;
}

bool remember_core(MemoryStore& store, std::string_view text) {
  const std::string fact = redact_text(text);
  if (fact.empty()) return false;
  std::optional<MemoryEntry> overflow;
  const auto outcome = store.with_state(FolderAccess::Exclusive, [&](MemoryState& state) {
    const auto stored = read_core_file(state.core);
    if (!stored) return CoreOutcome::Failed;
    const std::string current(util::trim_whitespace(*stored));
    if (core_has_line(current, fact)) return CoreOutcome::Unchanged;
    const std::string next = current.empty() ? "- " + fact : current + "\n- " + fact;
    if (files::count_chars(next) > kCoreChars) {
      overflow = write_inbox_fact(state, fact);
      return CoreOutcome::Full;
    }
    return write_core_if_changed(state.core, next) ? CoreOutcome::Written : CoreOutcome::Unchanged;
  });
  if (!outcome || *outcome == CoreOutcome::Unchanged || *outcome == CoreOutcome::Failed) return false;
  if (*outcome == CoreOutcome::Full) {
    if (!overflow) return false;
    repo::commit_all(store, "feat(memory): remember " + std::string(files::first_chars(overflow->title, kCommitTitleChars)));
    return true;
  }
  repo::commit_all(store, "chore(memory): update core.md");
  return true;
}

bool newer_first(const MemoryEntry& a, const MemoryEntry& b) {
  const auto order = std::strong_order(a.updated, b.updated);
  if (order != 0) return order > 0;
  return a.id < b.id;
}

}  // namespace

std::vector<MemoryEntry> list_items(MemoryStore& store) {
  const auto notes = store.with_state(FolderAccess::Shared,
                                      [](MemoryState& state) { return load_notes(state.folders, state.cache); });
  std::vector<MemoryEntry> items;
  if (!notes) return items;
  items.reserve((*notes)->size());
  for (const auto& note : **notes) items.push_back(note.entry);
  std::stable_sort(items.begin(), items.end(), newer_first);
  return items;
}

std::string read_core(MemoryStore& store) {
  return store.with_state(FolderAccess::None, [](MemoryState& state) { return cached_core(state); })
      .value_or(std::string());
}

bool remember(MemoryStore& store, std::string_view kind, std::string_view text, std::optional<std::string_view> title,
              bool inbox) {
  const std::string lowered = files::to_lower(util::trim_whitespace(kind));
  if (lowered == "core") return remember_core(store, text);
  const auto entry = store.with_state(FolderAccess::Exclusive, [&](MemoryState& state) {
    auto written = write_note(state.folders, state.cache, lowered, title, text, util::unix_now(), inbox);
    if (written) state.cache.drop();
    return written;
  });
  if (!entry || !*entry) return false;
  repo::commit_all(store, "feat(memory): remember " + std::string(files::first_chars((*entry)->title, kCommitTitleChars)));
  return true;
}

bool write_core_if_changed(const std::filesystem::path& core, std::string_view text) {
  const std::string next = redact_cut(text, kCoreChars);
  const auto current = read_text(core);
  if (!current) {
    log::write_line("memory: core.md left as it is: " + current.error().message());
    return false;
  }
  if (*current ? **current == next : next.empty()) return false;
  if (*current && !util::is_valid_utf8(**current)) (void)util::keep_bad_file("memory", core, "not UTF-8 text");
  return write_file_atomic(core, next).has_value();
}

void save_core(MemoryStore& store, std::string_view text) {
  const auto changed = store.with_state(FolderAccess::Exclusive,
                                        [&](MemoryState& state) { return write_core_if_changed(state.core, text); });
  if (changed.value_or(false)) repo::commit_all(store, "chore(memory): update core.md");
}

std::vector<std::string> recent_sessions(MemoryStore& store, std::size_t count) {
  return store
      .with_state(FolderAccess::Shared,
                  [&](MemoryState& state) { return session_lines(state.sessions, count); })
      .value_or(std::vector<std::string>());
}

}  // namespace zanvel::memory::store
