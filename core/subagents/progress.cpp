#include <charconv>

#include "core/files/redact.h"
#include "core/files/regex.h"
#include "core/files/unicode_text.h"
#include "core/subagents/redact.h"
#include "core/subagents/watch.h"

namespace zanvel::subagents::watch {
namespace {

constexpr std::size_t kTailChars = 2000;
constexpr std::size_t kStepChars = 72;

const std::optional<files::Regex>& count_pattern() {
  static const auto compiled = files::Regex::compile("Overall:\\s*(\\d+)/(\\d+)\\s*done");
  return compiled;
}

const std::optional<files::Regex>& label_pattern() {
  static const auto compiled = files::Regex::compile("(?m)^Now:\\s*(.+?)(?:\\s*\\([^)]+\\))?\\s*$");
  return compiled;
}

// An ASCII decimal number that fits 64 bits; "\d" also takes other Unicode digits.
std::optional<std::uint64_t> ascii_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The two numbers of a step count match: the digit runs around the "/".
std::optional<std::pair<std::uint64_t, std::uint64_t>> count_numbers(std::string_view match) {
  std::size_t colon = match.find(':');
  std::size_t slash = match.rfind('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
  std::string_view done = files::trim_unicode(match.substr(colon + 1, slash - colon - 1));
  std::string_view rest = match.substr(slash + 1);
  std::size_t end = rest.rfind("done");
  std::string_view total = files::trim_unicode(rest.substr(0, end));
  auto a = ascii_number(done);
  auto b = ascii_number(total);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// The label of a "Now:" line match: without a trailing "(...)" remark and white space.
std::string step_label(std::string_view match) {
  std::string_view label = files::trim_unicode(match.substr(4));
  if (label.ends_with(')')) {
    std::size_t open = label.rfind('(');
    bool plain_remark = open != std::string_view::npos && label.size() - open > 2 &&
                        label.substr(open + 1, label.size() - open - 2).find(')') == std::string_view::npos;
    if (plain_remark) {
      std::string_view before = files::trim_unicode(label.substr(0, open));
      if (!before.empty()) label = before;
    }
  }
  return std::string(label);
}

bool same_progress(const agent_bridge::LiveProgress& a, const agent_bridge::LiveProgress& b) {
  return a.output == b.output && a.step == b.step && a.step_index == b.step_index &&
         a.total_steps == b.total_steps && a.progress == b.progress;
}

}  // namespace

std::optional<ProgressReading> parse_progress(std::string_view text) {
  if (!count_pattern()) return std::nullopt;
  auto match = count_pattern()->find(text, 0);
  if (!match) return std::nullopt;
  auto numbers = count_numbers(text.substr(match->begin, match->end - match->begin));
  if (!numbers || numbers->second == 0) return std::nullopt;
  ProgressReading reading{numbers->first, numbers->second, ""};
  if (label_pattern()) {
    if (auto line = label_pattern()->find(text, 0)) {
      reading.label = step_label(text.substr(line->begin, line->end - line->begin));
    }
  }
  return reading;
}

void progress_fraction(agent_bridge::LiveProgress& progress, std::uint64_t done, std::uint64_t total,
                       std::string_view label) {
  progress.step_index = std::min(done, total - 1);
  progress.total_steps = total;
  progress.progress = static_cast<double>(done) / static_cast<double>(total);
  if (!label.empty() && !files::to_lower(label).starts_with("none")) progress.step = std::string(label);
}

std::string last_step_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = text.substr(from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = files::trim_unicode(line);
    if (!line.empty()) {
      if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
        return "Running " + std::string(line.substr(1, line.size() - 2)) + "\u2026";
      }
      if (files::count_chars(line) <= kStepChars) return std::string(line);
      return std::string(files::first_chars(line, kStepChars - 1)) + "\u2026";
    }
    if (start == std::string_view::npos) return {};
    end = start;
  }
}

void update_progress(Subagents& registry, const std::string& id, std::string_view text) {
  std::string scrubbed = files::redact_secrets(redact::scrub(text));
  if (scrubbed.empty()) return;
  std::string tail(files::last_chars(scrubbed, kTailChars));
  {
    auto state = registry.lock();
    auto existing = state->live_progress.find(id);
    agent_bridge::LiveProgress next = existing == state->live_progress.end() ? agent_bridge::LiveProgress{}
                                                                             : existing->second;
    next.output = tail;
    if (auto reading = parse_progress(tail)) {
      progress_fraction(next, reading->done, reading->total, reading->label);
    } else if (next.total_steps == 0) {
      if (auto step = last_step_line(tail); !step.empty()) next.step = std::move(step);
    }
    if (existing != state->live_progress.end() && same_progress(existing->second, next)) return;
    state->live_progress[id] = std::move(next);
  }
  registry::refresh(registry);
}

}  // namespace zanvel::subagents::watch
