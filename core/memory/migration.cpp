#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/mcp/db.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/memory/sessions.h"
#include "core/util/text.h"
#include "core/util/wall_clock.h"

namespace zanvel::memory::repo {
namespace {

struct LegacyItem {
  std::string kind;
  std::string text;
  double created;
};

struct LegacySummary {
  std::string summary;
  double ended;
};

// The distinct lines of the old profile.md and core.md; an error when either could not be read.
std::expected<std::vector<std::string>, MemoryError> core_lines(const std::filesystem::path& home) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (const char* name : {"profile.md", "core.md"}) {
    const auto read = read_text(home / name);
    if (!read) return std::unexpected(read.error());
    const std::string text = read->value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      std::string_view line = std::string_view(text).substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = util::trim_whitespace(line);
      if (!line.empty() && seen.insert(files::to_lower(line)).second) lines.emplace_back(line);
      start = end + 1;
    }
  }
  return lines;
}

bool migrate_core(const std::vector<std::string>& lines, const std::filesystem::path& core) {
  if (lines.empty()) return false;
  std::string joined;
  for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return store::write_file_atomic(core, store::redact_cut(joined, kCoreChars)).has_value();
}

std::string text_column(sqlite3_stmt* row, int column) {
  const auto* text = sqlite3_column_text(row, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// A positive number in the column, else the current time.
double time_column(sqlite3_stmt* row, int column) {
  const int type = sqlite3_column_type(row, column);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return util::unix_now();
  const double value = sqlite3_column_double(row, column);
  return value > 0 ? value : util::unix_now();
}

bool readable_as(sqlite3_stmt* row, int column, int wanted) {
  const int type = sqlite3_column_type(row, column);
  return type == SQLITE_NULL || type == wanted || (wanted == SQLITE_FLOAT && type == SQLITE_INTEGER);
}

template <typename Row>
void each_row(sqlite3* db, const char* query, Row&& row) {
  mcp::db::Statement statement;
  if (sqlite3_prepare_v2(db, query, -1, &statement.handle, nullptr) != SQLITE_OK) return;
  while (sqlite3_step(statement.handle) == SQLITE_ROW) row(statement.handle);
}

void read_database(const std::filesystem::path& path, std::vector<LegacyItem>& items,
                   std::vector<LegacySummary>& summaries) {
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) return;
  auto db = mcp::db::open_with_flags(path, SQLITE_OPEN_READONLY);
  if (!db) return;
  each_row(db->get(), "SELECT kind, text, created FROM memories ORDER BY id", [&](sqlite3_stmt* row) {
    if (!readable_as(row, 0, SQLITE_TEXT) || !readable_as(row, 1, SQLITE_TEXT) || !readable_as(row, 2, SQLITE_FLOAT)) {
      return;
    }
    const std::string kind = text_column(row, 0);
    items.push_back({sqlite3_column_type(row, 0) == SQLITE_NULL ? "fact" : kind, text_column(row, 1), time_column(row, 2)});
  });
  each_row(db->get(), "SELECT ended, summary FROM sessions ORDER BY id DESC LIMIT 30", [&](sqlite3_stmt* row) {
    if (!readable_as(row, 0, SQLITE_FLOAT) || !readable_as(row, 1, SQLITE_TEXT)) return;
    std::string summary = text_column(row, 1);
    if (util::trim_whitespace(summary).empty()) return;
    summaries.push_back({std::move(summary), time_column(row, 0)});
  });
  std::reverse(summaries.begin(), summaries.end());
}

}  // namespace

bool migrate_legacy(const std::filesystem::path& home, MemoryState& state) {
  // Nothing is moved while an old core file does not read: core.md stays missing, so the next
  // open tries again.
  const auto lines = core_lines(home);
  if (!lines) {
    log::write_line("memory: the old memory was not moved: " + lines.error().message());
    return false;
  }
  bool moved = migrate_core(*lines, state.core);
  std::vector<LegacyItem> items;
  std::vector<LegacySummary> summaries;
  read_database(home / "memory.sqlite", items, summaries);
  for (const auto& item : items) {
    const std::string kind = store::is_known_kind(item.kind) ? item.kind : "fact";
    if (store::write_note(state.folders, state.cache, kind, std::nullopt, item.text, item.created, false)) {
      state.cache.drop();
      moved = true;
    }
  }
  for (const auto& summary : summaries) {
    passes::append_session_summary(state.sessions, summary.summary, summary.ended);
    moved = true;
  }
  state.cache.drop();
  std::error_code ignored;
  if (!std::filesystem::exists(state.core, ignored)) (void)store::write_file_atomic(state.core, "");
  return moved;
}

}  // namespace zanvel::memory::repo
