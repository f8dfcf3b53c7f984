#include "core/util/debug_text.h"

#include <fmt/format.h>

namespace zanvel::util {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

std::string debug_os_error(std::error_code error) {
  return fmt::format("Os {{ code: {}, message: {} }}", error.value(), debug_quoted(error.message()));
}

}  // namespace zanvel::util
