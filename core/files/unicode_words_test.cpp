#include "core/files/unicode_words.h"

#include <gtest/gtest.h>

namespace zanvel::files {
namespace {

TEST(UnicodeWords, SplitsOnEverythingButLettersAndNumbers) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Stop, what is two plus two?", {"stop", "what", "is", "two", "plus", "two"}},
      {"it's 42nd-street", {"it", "s", "42nd", "street"}},
      {"\xC3\x84PFEL und \xCE\xA3\xCE\x9F\xCE\xA6", {"\xC3\xA4pfel", "und", "\xCF\x83\xCE\xBF\xCF\x86"}},
      {"\xE2\x85\xA0\xC2\xB2 ok", {"\xE2\x85\xB0\xC2\xB2", "ok"}},  // Roman numeral one, superscript two
      {"... !? --", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lower_words(c.text), c.words) << c.text;
}

TEST(UnicodeWords, AlphanumericsDropSeparatorsAndLowerFully) {
  EXPECT_EQ(lower_alphanumerics("Hi, There 2!"), U"hithere2");
  EXPECT_EQ(lower_alphanumerics("\xC4\xB0z"), U"i\u0307z");  // İ lowers to two characters
  EXPECT_EQ(lower_alphanumerics(" - "), U"");
}

}  // namespace
}  // namespace zanvel::files
