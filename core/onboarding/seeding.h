// What finishing the onboarding writes into the user's memory: the one standing language line of
// the core memory, and the interview's answers as notes. Block on the memory store's disk work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/memory/store.h"
#include "core/onboarding/state.h"
#include "core/settings/settings_store.h"

namespace zanvel::onboarding {

inline constexpr std::string_view kLanguageLinePrefix = "- Language:";

// "Language: the user speaks <name>. Always reply in <name> and never switch languages unless they ask."
std::string language_line(std::string_view name);

// What the user wrote on a "- Language:" line: the text after its seeded sentence, or after
// "- Language:" when it holds none; trimmed.
std::string language_line_remark(std::string_view line);

// The core text without its "- Language:" lines (CRLF read as LF), lines joined by LF.
std::string core_without_language_lines(std::string_view core);

// Replaces every language line of the core memory with one for the user's language, placed
// first so that the core's length cut never drops it, followed by what the user wrote on the old
// lines; nothing for a language without a name.
void seed_core_memory(const settings::SettingsStore& settings, memory::MemoryStore& memory);

// One "fact" note per pair with a non-blank answer, titled "Onboarding interview <n>".
void save_interview_answers(const std::vector<InterviewPair>& pairs, memory::MemoryStore& memory);

}  // namespace zanvel::onboarding
