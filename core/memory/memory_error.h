// The one error type of the memory: which kind of step failed and the message that is logged or
// shown. A plain value; safe to copy between threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zanvel::memory {

class MemoryError {
 public:
  enum class Kind { Io, Git, SqliteMigration, Model, InvalidJson };

  // "I/O error at " + path + ": " + the error's text.
  static MemoryError io(const std::filesystem::path& path, std::string_view error);
  // "git error: " + the git library's text.
  static MemoryError git(std::string_view text);
  // "sqlite migration error: " + the database's text.
  static MemoryError sqlite_migration(std::string_view text);
  // "model error: " + text.
  static MemoryError model(std::string_view text);
  // "invalid JSON reply from model <model> (<n> chars)": the reply's length, never its text, since
  // the message ends up in the log.
  static MemoryError invalid_json(std::string_view model, std::size_t reply_chars);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  MemoryError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

}  // namespace zanvel::memory
