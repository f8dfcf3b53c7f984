#include "core/mcp/activity.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <variant>
#include <chrono>

#include "core/chronicle/day_key.h"
#include "core/files/unicode_text.h"
#include "core/memory/query.h"
#include "core/memory/text.h"
#include "core/util/text.h"
#include "core/util/wall_clock.h"

namespace zanvel::mcp::activity {
namespace {

constexpr int kBusyMillis = 5000;
constexpr std::size_t kMaxTerms = 16;
constexpr std::size_t kTermChars = 60;
constexpr std::size_t kMaxIds = 8;
constexpr std::string_view kSearchError = "Enter a word or phrase to search.";
constexpr std::string_view kPeriodError = "Use today, yesterday, this week, last week, this month, last month, or YYYY-MM-DD.";
constexpr std::string_view kIdsError = "Pass snapshot ids from a search, for example 12,15.";

constexpr std::string_view kRecentSql =
    "SELECT snapshot_id AS id,app,window_title AS title,url,focused_name AS focus,captured_at,last_seen_at,"
    "substr(content,1,1500) AS content FROM snapshots WHERE last_seen_at>=?1 ORDER BY last_seen_at DESC,snapshot_id DESC LIMIT 20";
constexpr std::string_view kSnapshotSearchSql =
    "SELECT s.snapshot_id AS id,s.app,s.window_title AS title,s.url,s.last_seen_at AS time,"
    "snippet(snapshots_fts,-1,'','',' \u2026 ',27) AS excerpt FROM snapshots_fts JOIN snapshots s ON "
    "s.snapshot_id=snapshots_fts.rowid WHERE snapshots_fts MATCH ?1 AND s.last_seen_at>=?2 ORDER BY "
    "rank,s.last_seen_at DESC LIMIT 15";
constexpr std::string_view kSummarySearchSql =
    "SELECT c.level,c.period_key AS time,snippet(chronicle_fts,0,'','',' \u2026 ',32) AS excerpt FROM chronicle_fts "
    "JOIN chronicle c ON c.rowid=chronicle_fts.rowid WHERE chronicle_fts MATCH ?1 AND c.level='day' AND "
    "c.period_key>=?2 AND c.is_dirty=0 ORDER BY rank LIMIT 8";
constexpr std::string_view kPeriodSql =
    "SELECT level,period_key,summary_text FROM chronicle WHERE level='day' AND period_key>=?1 AND period_key<?2 "
    "ORDER BY period_key";

using Binding = std::variant<std::string, double, std::int64_t>;

// The rows of one statement; a failed prepare or bind gives none, a failed step ends the list.
nlohmann::json query_rows(sqlite3* db, std::string_view sql, const std::vector<Binding>& bindings) {
  auto rows = nlohmann::json::array();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return rows;
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    int code = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&bindings[i])) {
      code = sqlite3_bind_text(raw, slot, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (const auto* real = std::get_if<double>(&bindings[i])) {
      code = sqlite3_bind_double(raw, slot, *real);
    } else {
      code = sqlite3_bind_int64(raw, slot, std::get<std::int64_t>(bindings[i]));
    }
    if (code != SQLITE_OK) return rows;
  }
  while (sqlite3_step(raw) == SQLITE_ROW) rows.push_back(db::row_to_json(raw));
  return rows;
}

nlohmann::json error_of(std::string_view message) { return {{"error", message}}; }

std::chrono::year_month_day today() { return chronicle::local_day(util::unix_now()); }

std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  const auto digits = [](std::string_view part, auto& out) {
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::from_chars(part.data(), part.data() + part.size(), out).ec == std::errc();
  };
  if (!digits(text.substr(0, 4), y) || !digits(text.substr(5, 2), m) || !digits(text.substr(8, 2), d)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!date.ok()) return std::nullopt;
  return date;
}

// The half-open range of local dates a period names.
std::optional<std::pair<std::chrono::year_month_day, std::chrono::year_month_day>> period_range(std::string_view period) {
  using namespace std::chrono;
  const std::string key = files::to_lower(period);
  const year_month_day now = today();
  const sys_days day{now};
  const auto monday = day - (weekday(day) - Monday);
  const year_month first{now.year(), now.month()};
  const auto first_of = [](year_month ym) { return year_month_day{ym / 1}; };
  if (key == "today") return std::pair{now, year_month_day{day + days(1)}};
  if (key == "yesterday") return std::pair{year_month_day{day - days(1)}, now};
  if (key == "this week") return std::pair{year_month_day{monday}, year_month_day{monday + days(7)}};
  if (key == "last week") return std::pair{year_month_day{monday - days(7)}, year_month_day{monday}};
  if (key == "this month") return std::pair{first_of(first), first_of(first + months(1))};
  if (key == "last month") return std::pair{first_of(first - months(1)), first_of(first)};
  const auto date = parse_date(period);
  if (!date) return std::nullopt;
  return std::pair{*date, year_month_day{sys_days(*date) + days(1)}};
}

nlohmann::json memory_hits(memory::MemoryStore& store, std::string_view query, std::size_t few, std::size_t many) {
  const bool all = query.empty() || query == "*";
  return memory::format::entries_to_json(memory::query::search_items(store, query, all ? few : many));
}

}  // namespace

std::optional<db::Connection> open_activity_db(const std::filesystem::path& home) {
  const auto path = home / "activity.sqlite";
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) return std::nullopt;
  auto connection = db::open_with_flags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!connection) return std::nullopt;
  sqlite3_busy_timeout(connection->get(), kBusyMillis);
  return std::move(*connection);
}

std::string fts_terms(std::string_view query) {
  std::string match;
  std::size_t taken = 0;
  for (const auto& piece : memory::text::split_words(query)) {
    if (taken++ >= kMaxTerms) break;
    if (!match.empty()) match += " AND ";
    match += "\"" + std::string(files::first_chars(piece, kTermChars)) + "\"";
  }
  return match;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.starts_with('-'))) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::int64_t> parse_snapshot_ids(std::string_view text) {
  std::vector<std::int64_t> ids;
  std::size_t pos = 0;
  while (pos < text.size() && ids.size() < kMaxIds) {
    const std::size_t start = text.find_first_of("0123456789", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_not_of("0123456789", start);
    if (end == std::string_view::npos) end = text.size();
    if (auto id = parse_integer(text.substr(start, end - start))) ids.push_back(*id);
    pos = end;
  }
  return ids;
}

nlohmann::json recent_snapshots(const std::filesystem::path& home, std::int64_t minutes) {
  auto db = open_activity_db(home);
  if (!db) return {{"activity", nlohmann::json::array()}};
  const double since = util::unix_now() - static_cast<double>(std::clamp<std::int64_t>(minutes, 1, 720)) * 60;
  auto rows = query_rows(db->get(), kRecentSql, {since});
  std::reverse(rows.begin(), rows.end());
  return {{"activity", std::move(rows)}};
}

nlohmann::json search_snapshots_fts(const std::filesystem::path& home, std::string_view query, std::int64_t days) {
  const std::string match = fts_terms(query);
  if (match.empty()) return error_of(kSearchError);
  auto db = open_activity_db(home);
  if (!db) return {{"snapshots", nlohmann::json::array()}, {"summaries", nlohmann::json::array()}};
  const double since = util::unix_now() - static_cast<double>(std::clamp<std::int64_t>(days, 1, 3650)) * 86400;
  return {{"snapshots", query_rows(db->get(), kSnapshotSearchSql, {match, since})},
          {"summaries", query_rows(db->get(), kSummarySearchSql, {match, since})}};
}

nlohmann::json read_chronicle_period(const std::filesystem::path& home, std::string_view period) {
  const std::string trimmed(util::trim_whitespace(period));
  const auto range = period_range(trimmed);
  const auto start = range ? chronicle::day_key(range->first) : std::nullopt;
  const auto end = range ? chronicle::day_key(range->second) : std::nullopt;
  if (!start || !end) return error_of(kPeriodError);
  auto db = open_activity_db(home);
  if (!db) return {{"period", trimmed}, {"summaries", nlohmann::json::array()}};
  return {{"period", trimmed}, {"summaries", query_rows(db->get(), kPeriodSql, {*start, *end})}};
}

nlohmann::json read_snapshots(const std::filesystem::path& home, std::string_view ids_text) {
  const auto ids = parse_snapshot_ids(ids_text);
  if (ids.empty()) return error_of(kIdsError);
  auto db = open_activity_db(home);
  if (!db) return {{"snapshots", nlohmann::json::array()}};
  std::string sql =
      "SELECT snapshot_id AS id,app,window_title AS title,url,focused_role,focused_name,captured_at,last_seen_at,"
      "content FROM snapshots WHERE snapshot_id IN (";
  std::vector<Binding> bindings;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sql += i > 0 ? ",?" : "?";
    bindings.emplace_back(ids[i]);
  }
  sql += ")";
  return {{"snapshots", query_rows(db->get(), sql, bindings)}};
}

nlohmann::json run_activity_tool(const std::filesystem::path& home, memory::MemoryStore& store,
                                 std::string_view query_text, std::string_view scope_text, std::int64_t days) {
  const std::string scope = files::to_lower(util::trim_whitespace(scope_text));
  const std::string_view query = util::trim_whitespace(query_text);
  const bool all = query.empty() || query == "*";
  if (scope == "memory") return {{"memories", memory_hits(store, query, 50, 10)}};
  if (scope == "recent") return recent_snapshots(home, parse_integer(query).value_or(30));
  if (scope == "summary") return read_chronicle_period(home, query.empty() ? "today" : query);
  if (scope == "activity") return query.empty() ? recent_snapshots(home, 30) : search_snapshots_fts(home, query, days);
  nlohmann::json result = {{"memories", memory_hits(store, query, 20, 8)}};
  const nlohmann::json found = all ? recent_snapshots(home, 30) : search_snapshots_fts(home, query, days);
  for (const char* key : {"activity", "snapshots", "summaries"}) {
    if (found.contains(key)) result[key] = found[key];
  }
  return result;
}

}  // namespace zanvel::mcp::activity
