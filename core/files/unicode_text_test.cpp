#include "core/files/unicode_text.h"

#include <gtest/gtest.h>

namespace zanvel::files {
namespace {

TEST(UnicodeText, LowerCasesBeyondAscii) {
  struct Case {
    const char* input;
    const char* lowered;
  };
  const Case cases[] = {
      {"NEEDLE", "needle"},
      {"\xC3\x84PFEL", "\xC3\xA4pfel"},                          // Äpfel
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},  // ΣΟΦ
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // МИР
      {"\xC4\xB0", "i\xCC\x87"},  // İ has a two-character lower case
      {"\xE2\x84\xAA", "k"},      // the Kelvin sign
      {"a\xFF"
       "B",
       "a\xFF"
       "b"},  // invalid bytes stay
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.input), c.lowered) << c.input;
  EXPECT_EQ(ascii_lower("\xC3\x84"
                        "BC"),
            "\xC3\x84"
            "bc");
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode(" \t Talk \n"), "Talk");
  EXPECT_EQ(trim_unicode("\xE3\x80\x80"
                         "x"
                         "\xC2\xA0"),
            "x");  // ideographic and no-break spaces
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("a b"), "a b");
}

TEST(UnicodeText, CountsAndCutsByCharacters) {
  const std::string text = "h\xC3\xA9llo";  // héllo
  EXPECT_EQ(count_chars(text), 5u);
  EXPECT_EQ(first_chars(text, 2), "h\xC3\xA9");
  EXPECT_EQ(last_chars(text, 4), "\xC3\xA9llo");
  EXPECT_EQ(last_chars(text, 10), text);
}

}  // namespace
}  // namespace zanvel::files
