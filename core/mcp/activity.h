// The read side of the activity timeline for tools: one router over a scope, and the queries of
// recent snapshots, full-text search, day summaries of a period and whole snapshots by id, all
// over activity.sqlite in the home folder (read-only, one connection per call) and, for one
// scope, the Markdown memory. Results are JSON objects; keys come out in byte order. Blocking;
// safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/db.h"
#include "core/memory/store.h"

namespace zanvel::mcp::activity {

// activity.sqlite opened read-only with a 5 s busy time-out; none when there is no such file.
std::optional<db::Connection> open_activity_db(const std::filesystem::path& home);

// scope "memory", "recent", "summary", "activity", or anything else for all of them.
nlohmann::json run_activity_tool(const std::filesystem::path& home, memory::MemoryStore& store,
                                 std::string_view query, std::string_view scope, std::int64_t days);

// {"activity": the newest 20 snapshots seen in the last minutes (1..720), oldest first}.
nlohmann::json recent_snapshots(const std::filesystem::path& home, std::int64_t minutes);

// {"snapshots", "summaries"} matching every term within days (1..3650), or {"error"}.
nlohmann::json search_snapshots_fts(const std::filesystem::path& home, std::string_view query, std::int64_t days);

// {"period", "summaries"} of the day summaries of a named period or date, or {"error"}.
nlohmann::json read_chronicle_period(const std::filesystem::path& home, std::string_view period);

// {"snapshots"} of up to 8 ids, or {"error"}.
nlohmann::json read_snapshots(const std::filesystem::path& home, std::string_view ids);

// The FTS5 MATCH expression: up to 16 alphanumeric pieces of up to 60 characters, each quoted,
// joined by " AND "; empty when the query has none.
std::string fts_terms(std::string_view query);

// The first 8 numbers of the text, split at every non-digit.
std::vector<std::int64_t> parse_snapshot_ids(std::string_view text);

// A signed decimal integer ("+" or "-" allowed), or none.
std::optional<std::int64_t> parse_integer(std::string_view text);

}  // namespace zanvel::mcp::activity
