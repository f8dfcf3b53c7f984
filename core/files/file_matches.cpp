#include "core/files/file_matches.h"

#include <fmt/format.h>

#include "core/files/file_search.h"
#include "core/files/redact.h"
#include "core/files/text_file.h"
#include "core/files/unicode_text.h"
#include "core/util/utf8.h"

namespace zanvel::files {

FileMatches search_file(const std::string& full_path, std::string_view relative_path,
                        const LineMatcher& matcher, std::string& buffer,
                        const std::stop_token& stop) {
  if (!load_text_file(full_path, buffer)) return std::vector<std::string>{};
  auto lines = matcher.find(buffer, kMaxMatchesPerFile, stop);
  if (!lines) return std::nullopt;
  std::vector<std::string> texts;
  if (lines->empty()) return texts;
  texts.reserve(lines->size());
  const std::string relative = util::utf8_lossy(relative_path);
  for (const MatchedLine& line : *lines) {
    const std::string full = fmt::format("{}:{}:{}", relative, line.number, line.line);
    texts.push_back(redact_secrets(first_chars(full, kMaxMatchChars)));
  }
  return texts;
}

}  // namespace zanvel::files
