#include "app/context/policy.h"

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zanvel::context {

std::string base_policy() {
  constexpr std::array<std::string_view, 9> directives = {
      "default-src 'self'",
      "script-src 'self'",
      "worker-src 'self'",
      "frame-src zanvel-sandbox:",
      "style-src 'self' 'unsafe-inline'",
      "font-src 'self' data:",
      "img-src 'self' data: blob:",
      "media-src 'self' data: blob:",
      "connect-src 'self'",
  };
  return fmt::format("{}", fmt::join(directives, "; "));
}

std::string with_script_sources(std::string_view policy, std::span<const std::string_view> sources) {
  std::string result;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t end = policy.find("; ", start);
    std::string_view directive = policy.substr(start, end == std::string_view::npos ? end : end - start);
    if (!first) {
      result += "; ";
    }
    first = false;
    result += directive;
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      for (std::string_view source : sources) {
        result += ' ';
        result += source;
      }
    }
    if (end == std::string_view::npos) {
      return result;
    }
    start = end + 2;
  }
}

}  // namespace zanvel::context
