// The live model's speech languages and the mapping of a stored voice language onto them. Constant
// tables and a pure function; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zanvel::voice::live {

// Inputs (lower case) that take a regional speech language.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> LIVE_LANGUAGE_REGIONS{{
    {"en", "en-US"}, {"en-us", "en-US"}, {"es", "es-US"}, {"pt", "pt-BR"}, {"pt-br", "pt-BR"},
    {"zh", "cmn-CN"}, {"zh-cn", "cmn-CN"}, {"zh-hans", "cmn-CN"}, {"ar", "ar-XA"}, {"hi", "hi-IN"},
    {"fr", "fr-FR"}, {"de", "de-DE"}, {"ru", "ru-RU"}, {"it", "it-IT"}, {"nl", "nl-NL"},
    {"tr", "tr-TR"}, {"id", "id-ID"}, {"ko", "ko-KR"}, {"ja", "ja-JP"}, {"pl", "pl-PL"},
}};

// The 99 codes the live model takes, separated by single spaces.
inline constexpr std::string_view LIVE_LANGUAGE_CODES =
    "en af ak sq am ar hy as az eu be bn bs bg my ca ceb zh-Hans zh-Hant hr cs da nl et fo fil fi "
    "fr gl ka de el gu ha he hi hu is id ga it ja kn kk km rw ko ku ky lo lv lt mk ms ml mt mi mr "
    "mn ne no or om ps fa pl pt-BR pt-PT pa qu ro rm ru sr sd si sk sl so st es sw sv tg ta te th "
    "tn tr tk uk ur uz vi cy fy wo yo zu";

// The speech language `language` stands for, a constant of one of the two tables; none for "auto",
// an empty text and unknown codes.
std::optional<std::string_view> normalize_language(std::string_view language);

}  // namespace zanvel::voice::live
