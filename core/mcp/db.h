// SQLite connections for the activity store and the memory's fixtures: an owned connection that
// closes when dropped. A connection is used from one thread at a time.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace zanvel::mcp::db {

struct CloseConnection {
  void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// A prepared statement, finalized when dropped.
struct Statement {
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();
  sqlite3_stmt* handle = nullptr;
};

// Opens `path` with the given SQLite open flags; the error is SQLite's message.
std::expected<Connection, std::string> open_with_flags(const std::filesystem::path& path, int flags);

// The row under the statement's cursor: column names to INTEGER, finite REAL (else null) and
// TEXT (invalid UTF-8 replaced) values; NULL and BLOB cells are left out.
nlohmann::json row_to_json(sqlite3_stmt* row);

// Runs one or more statements; the error is SQLite's message.
std::expected<void, std::string> execute(sqlite3* db, const std::string& sql);

}  // namespace zanvel::mcp::db
