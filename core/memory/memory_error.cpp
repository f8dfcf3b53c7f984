#include "core/memory/memory_error.h"

#include <fmt/format.h>

namespace zanvel::memory {

MemoryError MemoryError::io(const std::filesystem::path& path, std::string_view error) {
  return {Kind::Io, "I/O error at " + path.string() + ": " + std::string(error)};
}

MemoryError MemoryError::git(std::string_view text) { return {Kind::Git, "git error: " + std::string(text)}; }

MemoryError MemoryError::sqlite_migration(std::string_view text) {
  return {Kind::SqliteMigration, "sqlite migration error: " + std::string(text)};
}

MemoryError MemoryError::model(std::string_view text) { return {Kind::Model, "model error: " + std::string(text)}; }

MemoryError MemoryError::invalid_json(std::string_view model, std::size_t reply_chars) {
  return {Kind::InvalidJson, fmt::format("invalid JSON reply from model {} ({} chars)", model, reply_chars)};
}

}  // namespace zanvel::memory
