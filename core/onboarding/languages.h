// The onboarding's languages: the English display names of language codes, the codes the live
// voice speaks, and the spoken language they map to. Constant data; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::onboarding {

// The codes the onboarding offers, as the live voice spells them ("en", "ceb", "zh-Hans", ...).
const std::vector<std::string_view>& language_codes();

// "English" for " EN ", "Portuguese (Brazil)" for "pt-BR"; a listed code without a name is its own
// name ("ceb"); none for anything else ("auto").
std::optional<std::string> language_display_name(std::string_view code);

// The live voice's language for a code; none for "auto" in any case and for unknown codes.
std::optional<std::string> live_language_for(std::string_view code);

// True as soon as one code has no live language.
bool catalog_has_unspeakable_language(const std::vector<std::string_view>& codes);

}  // namespace zanvel::onboarding
