#include "core/onboarding/seeding.h"

#include <optional>

#include "core/agent/actor_ops.h"
#include "core/files/unicode_text.h"
#include "core/onboarding/languages.h"
#include "core/util/text.h"

namespace zanvel::onboarding {
namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kSpeaksPrefix = "- Language: the user speaks ";
constexpr std::string_view kReplyInfix = ". Always reply in ";

// What follows a seeded sentence on a language line, or none when the line does not start with one.
std::optional<std::string_view> after_seeded_sentence(std::string_view line) {
  if (!line.starts_with(kSpeaksPrefix)) return std::nullopt;
  const std::string_view rest = line.substr(kSpeaksPrefix.size());
  const std::size_t infix = rest.find(kReplyInfix);
  if (infix == std::string_view::npos) return std::nullopt;
  const std::string sentence = language_line(rest.substr(0, infix));
  const std::string_view from_language = line.substr(2);
  if (!from_language.starts_with(sentence)) return std::nullopt;
  return from_language.substr(sentence.size());
}

}  // namespace

std::string language_line(std::string_view name) {
  return "Language: the user speaks " + std::string(name) + ". Always reply in " + std::string(name) +
         " and never switch languages unless they ask.";
}

std::string language_line_remark(std::string_view line) {
  const auto after = after_seeded_sentence(line);
  return std::string(util::trim_whitespace(after ? *after : line.substr(kLanguageLinePrefix.size())));
}

std::string core_without_language_lines(std::string_view core) {
  std::string kept;
  bool first = true;
  for (const std::string& line : split_lines(core)) {
    if (line.starts_with(kLanguageLinePrefix)) continue;
    if (!first) kept.push_back('\n');
    kept += line;
    first = false;
  }
  return kept;
}

void seed_core_memory(const settings::SettingsStore& settings, memory::MemoryStore& memory) {
  const auto name = language_display_name(agent::lifecycle::voice_language(settings));
  if (!name) return;
  const std::string current = memory::store::read_core(memory);
  std::string core = "- " + language_line(*name);
  for (const std::string& line : split_lines(current)) {
    if (!line.starts_with(kLanguageLinePrefix)) continue;
    const std::string remark = language_line_remark(line);
    if (!remark.empty()) core += " " + remark;
  }
  std::vector<std::string> pushed_out;
  for (const std::string& line : split_lines(core_without_language_lines(current))) {
    const std::string next = core + "\n" + line;
    if (pushed_out.empty() && files::count_chars(next) <= memory::kCoreChars) {
      core = next;
    } else {
      pushed_out.push_back(line);
    }
  }
  memory::store::save_core(memory, core);
  for (const std::string& line : pushed_out) {
    std::string_view fact = util::trim_whitespace(line);
    if (fact.starts_with("- ")) fact.remove_prefix(2);
    if (!fact.empty()) (void)memory::store::remember(memory, "fact", fact, std::nullopt, true);
  }
}

void save_interview_answers(const std::vector<InterviewPair>& pairs, memory::MemoryStore& memory) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string_view answer = util::trim_whitespace(pairs[i].answer);
    if (answer.empty()) continue;
    const std::string title = "Onboarding interview " + std::to_string(i + 1);
    const std::string text = "Onboarding question: " + pairs[i].question + "\nAnswer: " + std::string(answer);
    (void)memory::store::remember(memory, "fact", text, title, false);
  }
}

}  // namespace zanvel::onboarding
