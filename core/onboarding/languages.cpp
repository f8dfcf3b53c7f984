#include "core/onboarding/languages.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/util/text.h"
#include "core/voice/languages.h"

namespace zanvel::onboarding {
namespace {

constexpr std::pair<std::string_view, std::string_view> kDisplayNames[] = {
    {"af", "Afrikaans"}, {"am", "Amharic"}, {"ar", "Arabic"}, {"az", "Azerbaijani"}, {"be", "Belarusian"},
    {"bg", "Bulgarian"}, {"bn", "Bengali"}, {"bs", "Bosnian"}, {"ca", "Catalan"}, {"cs", "Czech"},
    {"cy", "Welsh"}, {"da", "Danish"}, {"de", "German"}, {"el", "Greek"}, {"en", "English"},
    {"es", "Spanish"}, {"et", "Estonian"}, {"eu", "Basque"}, {"fa", "Persian"}, {"fi", "Finnish"},
    {"fr", "French"}, {"ga", "Irish"}, {"gl", "Galician"}, {"gu", "Gujarati"}, {"he", "Hebrew"},
    {"hi", "Hindi"}, {"hr", "Croatian"}, {"hu", "Hungarian"}, {"hy", "Armenian"}, {"id", "Indonesian"},
    {"is", "Icelandic"}, {"it", "Italian"}, {"ja", "Japanese"}, {"ka", "Georgian"}, {"kk", "Kazakh"},
    {"km", "Khmer"}, {"kn", "Kannada"}, {"ko", "Korean"}, {"lo", "Lao"}, {"lt", "Lithuanian"},
    {"lv", "Latvian"}, {"mk", "Macedonian"}, {"ml", "Malayalam"}, {"mn", "Mongolian"}, {"mr", "Marathi"},
    {"ms", "Malay"}, {"mt", "Maltese"}, {"my", "Burmese"}, {"ne", "Nepali"}, {"nl", "Dutch"},
    {"no", "Norwegian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"}, {"pa", "Punjabi"}, {"pl", "Polish"},
    {"pt", "Portuguese"}, {"pt-pt", "Portuguese"}, {"pt-br", "Portuguese (Brazil)"}, {"ro", "Romanian"},
    {"ru", "Russian"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"sq", "Albanian"}, {"sr", "Serbian"},
    {"sv", "Swedish"}, {"sw", "Swahili"}, {"ta", "Tamil"}, {"te", "Telugu"}, {"th", "Thai"},
    {"tr", "Turkish"}, {"uk", "Ukrainian"}, {"ur", "Urdu"}, {"uz", "Uzbek"}, {"vi", "Vietnamese"},
    {"zh", "Chinese (Simplified)"}, {"zh-hans", "Chinese (Simplified)"}, {"zh-hant", "Chinese (Traditional)"},
};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

}  // namespace

const std::vector<std::string_view>& language_codes() {
  static const std::vector<std::string_view> codes = [] {
    std::vector<std::string_view> list;
    std::string_view rest = voice::live::LIVE_LANGUAGE_CODES;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      list.push_back(rest.substr(0, space));
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    return list;
  }();
  return codes;
}

std::optional<std::string> language_display_name(std::string_view code) {
  const std::string_view trimmed = util::trim_whitespace(code);
  const std::string lower = ascii_lower(trimmed);
  if (lower.empty()) return std::nullopt;
  for (const auto& [key, name] : kDisplayNames) {
    if (key == lower) return std::string(name);
  }
  for (std::string_view listed : language_codes()) {
    if (ascii_lower(listed) == lower) return std::string(listed);
  }
  return std::nullopt;
}

std::optional<std::string> live_language_for(std::string_view code) {
  const std::string_view trimmed = util::trim_whitespace(code);
  if (ascii_lower(trimmed) == "auto") return std::nullopt;
  auto language = voice::live::normalize_language(trimmed);
  if (!language) return std::nullopt;
  return std::string(*language);
}

bool catalog_has_unspeakable_language(const std::vector<std::string_view>& codes) {
  return std::any_of(codes.begin(), codes.end(), [](std::string_view code) { return !live_language_for(code); });
}

}  // namespace zanvel::onboarding
