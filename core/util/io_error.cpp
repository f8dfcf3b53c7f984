#include "core/util/io_error.h"

#include "core/util/utf8.h"

namespace zanvel::util {
namespace {

// The path in double quotes, with backslashes and quotes escaped.
std::string quoted(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : utf8_lossy(path.native())) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

IoError error_at_path(FileStep step, std::error_code code, const std::filesystem::path& path) {
  return error_at_path(step, code, code.message(), path);
}

IoError error_at_path(FileStep step, std::error_code code, std::string_view text,
                      const std::filesystem::path& path) {
  return IoError{step, code, std::string(text) + " at path " + quoted(path)};
}

}  // namespace zanvel::util
