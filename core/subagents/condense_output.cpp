#include "core/subagents/condense_output.h"

#include <optional>
#include <vector>

#include "core/files/regex.h"
#include "core/files/unicode_text.h"
#include "core/subagents/redact.h"

namespace zanvel::subagents::finish {
namespace {

constexpr std::size_t kSummaryChars = 360;
constexpr std::size_t kKeptLines = 4;

const std::optional<files::Regex>& for_you_pattern() {
  static const std::optional<files::Regex> compiled = files::Regex::compile("(?im)^For you:\\s*");
  return compiled;
}

const std::optional<files::Regex>& next_pattern() {
  static const std::optional<files::Regex> compiled = files::Regex::compile("(?im)^(Now|Next):");
  return compiled;
}

std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The part meant for the user: after "For you:", up to a later "Now:" or "Next:".
std::string for_you_section(std::string text) {
  if (!for_you_pattern()) {
    return text;
  }
  auto start = for_you_pattern()->find(text, 0);
  if (!start) {
    return text;
  }
  std::string rest = text.substr(start->end);
  if (next_pattern()) {
    if (auto stop = next_pattern()->find(rest, 0)) {
      rest.resize(stop->begin);
    }
  }
  return rest;
}

bool is_skipped_line(std::string_view line) {
  return line.empty() || line.starts_with("```") || line.starts_with("Ask:") ||
         line.starts_with("Now:") || line.starts_with("Next:");
}

std::string first_plain_lines(std::string_view text) {
  std::string joined;
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos <= text.size() && kept < kKeptLines) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = files::trim_unicode(text.substr(pos, end - pos));
    if (!is_skipped_line(line)) {
      if (kept > 0) {
        joined += '\n';
      }
      joined += line;
      ++kept;
    }
    pos = end + 1;
  }
  return joined;
}

}  // namespace

std::string condense_output(std::string_view output, std::string_view title) {
  std::string text = for_you_section(without_carriage_returns(redact::scrub(output)));
  std::string summary = first_plain_lines(text);
  if (summary.empty()) {
    return title.empty() ? std::string("Finished its current turn.") : "Finished: " + std::string(title);
  }
  if (files::count_chars(summary) <= kSummaryChars) {
    return summary;
  }
  return std::string(files::first_chars(summary, kSummaryChars - 3)) + "\u2026";
}

}  // namespace zanvel::subagents::finish
