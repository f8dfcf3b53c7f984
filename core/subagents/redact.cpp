#include "core/subagents/redact.h"

#include <optional>
#include <vector>

#include "core/files/regex.h"
#include "core/files/unicode_text.h"

namespace zanvel::subagents::redact {
namespace {

struct Patterns {
  std::vector<files::Regex> blocks;
  std::optional<files::Regex> blank_run;
};

const Patterns& patterns() {
  static const Patterns compiled = [] {
    Patterns result;
    for (const char* source : {"(?is)<ultrawork-mode>.*?</ultrawork-mode>",
                               "(?is)<system-reminder>.*?</system-reminder>",
                               "(?is)<recalled-memory[^>]*>.*?</recalled-memory>",
                               "(?is)<environment_context>.*?</environment_context>",
                               "(?is)\\[Restored context after compaction.*$"}) {
      if (auto regex = files::Regex::compile(source)) {
        result.blocks.push_back(std::move(*regex));
      }
    }
    result.blank_run = files::Regex::compile("\n{3,}");
    return result;
  }();
  return compiled;
}

}  // namespace

std::string scrub(std::string_view text) {
  const Patterns& compiled = patterns();
  std::string result(text);
  for (const files::Regex& block : compiled.blocks) {
    result = block.replace_all(result, "");
  }
  if (compiled.blank_run) {
    result = compiled.blank_run->replace_all(result, "\n\n");
  }
  return std::string(files::trim_unicode(result));
}

}  // namespace zanvel::subagents::redact
