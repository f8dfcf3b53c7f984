#include "core/mcp/db.h"

#include <sqlite3.h>

#include <cmath>

#include "core/util/utf8.h"

namespace zanvel::mcp::db {

Statement::~Statement() { sqlite3_finalize(handle); }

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

nlohmann::json row_to_json(sqlite3_stmt* row) {
  nlohmann::json object = nlohmann::json::object();
  for (int i = 0; i < sqlite3_column_count(row); ++i) {
    const char* name = sqlite3_column_name(row, i);
    if (name == nullptr) continue;
    switch (sqlite3_column_type(row, i)) {
      case SQLITE_INTEGER:
        object[name] = static_cast<std::int64_t>(sqlite3_column_int64(row, i));
        break;
      case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(row, i);
        object[name] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json();
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
        object[name] = util::utf8_lossy(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, i))));
        break;
      }
      default:
        break;
    }
  }
  return object;
}

std::expected<void, std::string> execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
  std::string message = error != nullptr ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace zanvel::mcp::db
