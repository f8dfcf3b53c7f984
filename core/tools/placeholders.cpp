#include "core/tools/placeholders.h"

namespace zanvel::tools::declarations {

std::string fill_placeholders(std::string_view text, std::span<const Placeholder> placeholders) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t brace = text.find('{', at);
    if (brace == std::string_view::npos) break;
    out.append(text.substr(at, brace - at));
    const std::string_view rest = text.substr(brace);
    const Placeholder* match = nullptr;
    for (const auto& placeholder : placeholders) {
      if (!placeholder.token.empty() && rest.starts_with(placeholder.token)) {
        match = &placeholder;
        break;
      }
    }
    if (match == nullptr) {
      out.push_back('{');
      at = brace + 1;
      continue;
    }
    out.append(match->value);
    at = brace + match->token.size();
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

}  // namespace zanvel::tools::declarations
