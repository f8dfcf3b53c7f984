#include "core/tools/system_prompt.h"


#include "core/tools/placeholders.h"
#include "core/tools/prompt_texts.h"
#include "core/util/text.h"

namespace zanvel::tools::declarations {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && util::ascii_lower(a) == util::ascii_lower(b);
}

bool is_english(std::string_view language) { return equal_ignoring_ascii_case(language, "en"); }

std::string speak(std::string_view language) { return "Speak " + std::string(language) + "."; }
std::string reply_in(std::string_view language) {
  return "Reply in " + std::string(language) + ".";
}

constexpr std::string_view kReplyAsWritten = "Reply in the language the user writes in.";
constexpr std::string_view kSpeakAsSpoken = "Speak the language the user speaks to you.";

std::string spoken_language_rule(const SystemPromptInput& input) {
  const auto& voice = input.voice_language;
  const auto& name = input.language_name;
  if (is_english(input.language)) return voice ? speak(*voice) : std::string(kSpeakAsSpoken);
  if (voice) {
    if (!name || equal_ignoring_ascii_case(*name, *voice)) return speak(*voice);
    return speak(*voice) + " " + reply_in(*name);
  }
  return name ? reply_in(*name) : std::string(kSpeakAsSpoken);
}

std::string core_memory_text(std::string_view core_memory) {
  const std::string_view trimmed = util::trim_whitespace(core_memory);
  if (trimmed.empty()) return "(nothing yet; you are just getting to know them)";
  return std::string(trimmed);
}

template <typename Range>
std::string dash_lines(const Range& entries) {
  std::string out;
  for (const auto& entry : entries) {
    if (!out.empty()) out.push_back('\n');
    out.append("- ").append(entry);
  }
  return out.empty() ? "(none yet)" : out;
}

std::string extra_sections_text(const std::vector<std::string>& sections) {
  std::string joined;
  for (const auto& section : sections) {
    if (section.empty()) continue;
    if (!joined.empty()) joined.append("\n\n");
    joined.append(section);
  }
  return joined.empty() ? joined : "\n\n" + joined;
}

}  // namespace

std::string language_rule(const SystemPromptInput& input, ReplyMode mode) {
  if (mode == ReplyMode::Spoken) return spoken_language_rule(input);
  if (!is_english(input.language) && input.language_name) return reply_in(*input.language_name);
  return std::string(kReplyAsWritten);
}

std::string build_system_prompt(const SystemPromptInput& input) {
  const PlatformWords& words = platform_words(input.platform);
  const ReplyMode mode = input.text_chat ? ReplyMode::TextChat : ReplyMode::Spoken;
  const Placeholder mode_words[] = {{"{platform word}", words.platform_word},
                                    {"{displays}", input.displays}};
  const std::string mode_section = fill_placeholders(
      input.text_chat ? prompt_texts::kWrittenMode : prompt_texts::kSpokenMode, mode_words);
  const std::string time_line = input.text_chat ? "The current time comes with each user message."
                                                : "Now: " + input.now + ".";
  const std::string rule = language_rule(input, mode);
  const std::string core_memory = core_memory_text(input.core_memory);
  const std::string recent = dash_lines(std::vector(input.recent_conversations.rbegin(),
                                                    input.recent_conversations.rend()));
  const std::string procedures = dash_lines(input.procedures);
  const std::string extra = extra_sections_text(input.extra_sections);

  const Placeholder placeholders[] = {
      {"{platform word}", words.platform_word},
      {"{language rule}", rule},
      {"{mode section}", mode_section},
      {"{acting block}",
       input.text_chat ? prompt_texts::kWrittenActing : prompt_texts::kSpokenActing},
      {"{projects folder}", words.projects_folder},
      {"{closing rule}", input.text_chat ? std::string_view() : prompt_texts::kSpokenClosingRule},
      {"{time line}", time_line},
      {"{core memory}", core_memory},
      {"{recent conversations}", recent},
      {"{procedures}", procedures},
      {"{extra sections}", extra},
  };
  std::string prompt;
  for (const std::string_view line : prompt_texts::kPromptTemplate) {
    if (!prompt.empty()) prompt.push_back('\n');
    prompt.append(fill_placeholders(line, placeholders));
  }
  return prompt;
}

}  // namespace zanvel::tools::declarations
