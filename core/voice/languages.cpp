#include "core/voice/languages.h"

#include <string>

#include "core/util/text.h"

namespace zanvel::voice::live {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<std::string_view> find_code(std::string_view lowered) {
  std::string_view rest = LIVE_LANGUAGE_CODES;
  while (!rest.empty()) {
    while (!rest.empty() && is_ascii_space(rest.front())) {
      rest.remove_prefix(1);
    }
    std::size_t length = 0;
    while (length < rest.size() && !is_ascii_space(rest[length])) {
      ++length;
    }
    const std::string_view code = rest.substr(0, length);
    if (!code.empty() && util::ascii_lower(code) == lowered) {
      return code;
    }
    rest.remove_prefix(length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> normalize_language(std::string_view language) {
  const std::string lowered = util::ascii_lower(util::trim_whitespace(language));
  if (lowered.empty()) {
    return std::nullopt;
  }
  for (const auto& [input, result] : LIVE_LANGUAGE_REGIONS) {
    if (input == lowered) {
      return result;
    }
  }
  return find_code(lowered);
}

}  // namespace zanvel::voice::live
