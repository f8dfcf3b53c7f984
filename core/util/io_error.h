// The error of the file helpers in core/util: which step failed, the system error and a display
// text. A plain value; safe to copy between threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zanvel::util {

enum class FileStep {
  Read,          // opening or reading the file failed
  CreateFolder,  // the target's folder could not be created
  CreateTemp,    // no temporary file could be created in the folder
  Write,         // writing the bytes failed
  Flush,         // flushing the temporary file to disk failed
  Rename,        // moving the temporary file over the target failed
  SyncFolder,    // flushing the folder after the move failed
  Restrict,      // the owner-only mode could not be applied
  KeepAside,     // a file that did not read could not be moved out of the way
};

struct IoError {
  FileStep step;
  std::error_code code;
  std::string message;  // the system message, with the path where one is named

  const std::string& to_string() const { return message; }
};

// The system message followed by " at path " and the path in double quotes.
IoError error_at_path(FileStep step, std::error_code code, const std::filesystem::path& path);

// `text` in place of the system message.
IoError error_at_path(FileStep step, std::error_code code, std::string_view text,
                      const std::filesystem::path& path);

}  // namespace zanvel::util
