#include "core/voice/languages.h"

#include <string>

#include <gtest/gtest.h>

namespace zanvel::voice::live {
namespace {

TEST(NormalizeLanguage, MapsInputsOntoTheLiveLanguages) {
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"en", "en-US"},         {"EN", "en-US"},       {"en-US", "en-US"},   {"  en \t", "en-US"},
      {"\u00a0en\u3000", "en-US"}, {"pt", "pt-BR"},   {"Pt-bR", "pt-BR"},   {"zh", "cmn-CN"},
      {"zh-CN", "cmn-CN"},     {"zh-Hans", "cmn-CN"}, {"zh-hant", "zh-Hant"}, {"es", "es-US"},
      {"pt-pt", "pt-PT"},      {"FIL", "fil"},        {"sq", "sq"},         {"ceb", "ceb"},
      {"es-US", std::nullopt}, {"fr-FR", std::nullopt}, {"de-DE", std::nullopt},
      {"auto", std::nullopt},  {"", std::nullopt},    {" \n ", std::nullopt},
      {"en-US-extra-long", std::nullopt}, {"e", std::nullopt}, {"en us", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_language(input), expected) << "input \"" << input << "\"";
  }
}

TEST(NormalizeLanguage, EveryListedCodeGivesACodeOfTheTablesAndSixteenTakeTheirRegion) {
  std::string_view rest = LIVE_LANGUAGE_CODES;
  int codes = 0;
  int regional = 0;
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    const std::string_view code = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    ++codes;
    const auto result = normalize_language(code);
    ASSERT_TRUE(result) << code;
    bool regional_form = false;
    for (const auto& row : LIVE_LANGUAGE_REGIONS) {
      regional_form = regional_form || row.second == *result;
    }
    if (regional_form) {
      ++regional;
    } else {
      EXPECT_EQ(*result, code);
    }
  }
  EXPECT_EQ(codes, 99);
  EXPECT_EQ(regional, 16);
  EXPECT_EQ(LIVE_LANGUAGE_CODES.size(), 314u);
}

}  // namespace
}  // namespace zanvel::voice::live
