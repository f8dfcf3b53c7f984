#include "core/capture/store.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

#include "core/log/log.h"
#include "core/util/restrict_to_owner.h"

namespace zanvel::capture {

std::string snapshot_fingerprint(std::string_view app, std::string_view title, std::string_view url,
                                 std::string_view domain, std::string_view content) {
  const std::string text = nlohmann::json::array({app, title, url, domain, content})
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  char pair[3];
  for (const unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace zanvel::capture

namespace zanvel::capture::store {
namespace {

constexpr double kMergeWindow = 300;

constexpr const char* kSchema = R"(PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS snapshots (
  snapshot_id INTEGER PRIMARY KEY,
  content TEXT NOT NULL,
  app TEXT NOT NULL,
  window_title TEXT NOT NULL,
  url TEXT NOT NULL,
  domain TEXT NOT NULL,
  captured_at REAL NOT NULL,
  last_seen_at REAL NOT NULL,
  duration_s REAL NOT NULL DEFAULT 0,
  sighting_count INTEGER NOT NULL DEFAULT 1,
  fingerprint TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS snapshot_hash ON snapshots(fingerprint, last_seen_at DESC);
CREATE INDEX IF NOT EXISTS snapshots_seen ON snapshots(last_seen_at DESC);
CREATE VIRTUAL TABLE IF NOT EXISTS snapshots_fts USING fts5(
  content, app, window_title, url, domain, content='snapshots', content_rowid='snapshot_id'
);
CREATE TRIGGER IF NOT EXISTS snapshot_insert AFTER INSERT ON snapshots BEGIN
  INSERT INTO snapshots_fts(rowid, content, app, window_title, url, domain)
  VALUES (new.snapshot_id, new.content, new.app, new.window_title, new.url, new.domain);
END;
CREATE TRIGGER IF NOT EXISTS snapshot_update AFTER UPDATE OF content ON snapshots BEGIN
  INSERT INTO snapshots_fts(snapshots_fts, rowid, content, app, window_title, url, domain)
  VALUES ('delete', old.snapshot_id, old.content, old.app, old.window_title, old.url, old.domain);
  INSERT INTO snapshots_fts(rowid, content, app, window_title, url, domain)
  VALUES (new.snapshot_id, new.content, new.app, new.window_title, new.url, new.domain);
END;
CREATE TABLE IF NOT EXISTS chronicle (
  level TEXT,
  period_key REAL,
  summary_text TEXT NOT NULL,
  snapshot_ids TEXT NOT NULL,
  is_dirty INTEGER NOT NULL DEFAULT 0,
  UNIQUE(level, period_key)
);
CREATE VIRTUAL TABLE IF NOT EXISTS chronicle_fts USING fts5(summary_text, content='chronicle');
CREATE TRIGGER IF NOT EXISTS chronicle_insert AFTER INSERT ON chronicle BEGIN
  INSERT INTO chronicle_fts(rowid, summary_text) VALUES (new.rowid, new.summary_text);
END;
CREATE TRIGGER IF NOT EXISTS chronicle_update AFTER UPDATE OF summary_text ON chronicle BEGIN
  INSERT INTO chronicle_fts(chronicle_fts, rowid, summary_text) VALUES ('delete', old.rowid, old.summary_text);
  INSERT INTO chronicle_fts(rowid, summary_text) VALUES (new.rowid, new.summary_text);
END;
)";

std::expected<void, std::string> migrate(sqlite3* db) {
  mcp::db::Statement info;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(snapshots)", -1, &info.handle, nullptr) != SQLITE_OK) {
    return std::unexpected(std::string(sqlite3_errmsg(db)));
  }
  std::vector<std::string> columns;
  while (sqlite3_step(info.handle) == SQLITE_ROW) {
    if (const auto* name = sqlite3_column_text(info.handle, 1)) columns.emplace_back(reinterpret_cast<const char*>(name));
  }
  for (const char* column : {"focused_role", "focused_name"}) {
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) continue;
    auto added = mcp::db::execute(db, std::string("ALTER TABLE snapshots ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''");
    if (!added) return added;
  }
  return {};
}

std::expected<void, std::string> create_owner_only(const std::filesystem::path& path) {
  std::error_code code;
  if (std::filesystem::exists(path, code)) return {};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  if (auto restricted = util::restrict_to_owner(fd, path); !restricted) {
    log::write_line("activity: could not restrict permissions on " + path.string() + ": " + restricted.error().message);
  }
  ::close(fd);
  return {};
}

// Binds texts and numbers in order and steps once; the first selected integer, or none.
struct Step {
  bool ok = true;
  std::optional<std::int64_t> id;
};

using Value = std::variant<std::string_view, double, std::int64_t>;

Step run(sqlite3* db, const char* sql, const std::vector<Value>& values) {
  mcp::db::Statement statement;
  if (sqlite3_prepare_v2(db, sql, -1, &statement.handle, nullptr) != SQLITE_OK) return {false, std::nullopt};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    int code = SQLITE_OK;
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      code = sqlite3_bind_text(statement.handle, slot, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (const auto* real = std::get_if<double>(&values[i])) {
      code = sqlite3_bind_double(statement.handle, slot, *real);
    } else {
      code = sqlite3_bind_int64(statement.handle, slot, std::get<std::int64_t>(values[i]));
    }
    if (code != SQLITE_OK) return {false, std::nullopt};
  }
  const int stepped = sqlite3_step(statement.handle);
  if (stepped == SQLITE_ROW) return {true, sqlite3_column_int64(statement.handle, 0)};
  return {stepped == SQLITE_DONE, std::nullopt};
}

bool write_sighting(sqlite3* db, const SnapshotSighting& s) {
  const Step same = run(db,
                        "SELECT snapshot_id FROM snapshots WHERE fingerprint=?1 AND last_seen_at BETWEEN ?2 AND ?3 "
                        "ORDER BY last_seen_at DESC LIMIT 1",
                        {s.fingerprint, s.now - kMergeWindow, s.now});
  if (!same.ok) return false;
  if (same.id) {
    const double gain = s.identical && s.continuation ? std::max(s.now - s.previous_at, 0.0) : 0.0;
    return run(db,
               "UPDATE snapshots SET last_seen_at=?1, duration_s=duration_s+?2, sighting_count=sighting_count+1 "
               "WHERE snapshot_id=?3",
               {s.now, gain, *same.id})
        .ok;
  }
  if (s.continuation) {
    const Step window = run(db,
                            "SELECT snapshot_id FROM snapshots WHERE app=?1 AND window_title=?2 AND url=?3 AND "
                            "captured_at>=?4 ORDER BY last_seen_at DESC LIMIT 1",
                            {s.app, s.title, s.url, s.now - kMergeWindow});
    if (!window.ok) return false;
    if (window.id) {
      return run(db,
                 "UPDATE snapshots SET content=?1, focused_role=?2, focused_name=?3, fingerprint=?4, last_seen_at=?5, "
                 "sighting_count=sighting_count+1 WHERE snapshot_id=?6",
                 {s.content, s.focused_role, s.focused_name, s.fingerprint, s.now, *window.id})
          .ok;
    }
  }
  return run(db,
             "INSERT INTO snapshots(content,app,window_title,url,domain,captured_at,last_seen_at,duration_s,"
             "fingerprint,focused_role,focused_name) VALUES(?1,?2,?3,?4,?5,?6,?7,0,?8,?9,?10)",
             {s.content, s.app, s.title, s.url, s.domain, s.now, s.now, s.fingerprint, s.focused_role, s.focused_name})
      .ok;
}

}  // namespace

std::expected<std::shared_ptr<ActivityStore>, std::string> open(const std::filesystem::path& home) {
  const auto path = home / "activity.sqlite";
  if (auto created = create_owner_only(path); !created) return std::unexpected(created.error());
  auto connection = mcp::db::open_with_flags(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!connection) return std::unexpected("I/O error at " + path.string() + ": " + connection.error());
  if (auto schema = mcp::db::execute(connection->get(), kSchema); !schema) {
    return std::unexpected("I/O error at " + path.string() + ": " + schema.error());
  }
  if (auto migrated = migrate(connection->get()); !migrated) {
    return std::unexpected("I/O error at " + path.string() + ": " + migrated.error());
  }
  return std::make_shared<ActivityStore>(path, std::move(*connection));
}

void record_snapshot(ActivityStore& store, const SnapshotSighting& sighting) {
  store.with_connection([&](sqlite3* db) {
    if (!mcp::db::execute(db, "BEGIN IMMEDIATE")) {
      log::write_line("activity: failed to begin SQLite transaction");
      return;
    }
    if (write_sighting(db, sighting) && mcp::db::execute(db, "COMMIT")) return;
    log::write_line("activity: failed to write snapshot row");
    (void)mcp::db::execute(db, "ROLLBACK");
  });
}

std::vector<nlohmann::json> query_rows(ActivityStore& store, std::string_view sql) {
  return store.with_connection([&](sqlite3* db) {
    std::vector<nlohmann::json> rows;
    mcp::db::Statement statement;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement.handle, nullptr) != SQLITE_OK ||
        sqlite3_bind_parameter_count(statement.handle) > 0) {
      return rows;
    }
    while (sqlite3_step(statement.handle) == SQLITE_ROW) rows.push_back(mcp::db::row_to_json(statement.handle));
    return rows;
  });
}

}  // namespace zanvel::capture::store
