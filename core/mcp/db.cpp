#include "core/mcp/db.h"

#include <sqlite3.h>

namespace zanvel::mcp::db {

void CloseConnection::operator()(sqlite3* db) const { sqlite3_close(db); }

std::expected<Connection, std::string> open_with_flags(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (code != SQLITE_OK) {
    return std::unexpected(std::string(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code)));
  }
  return db;
}

std::expected<void, std::string> execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
  std::string message = error != nullptr ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace zanvel::mcp::db
