#include "core/writer/text.h"

#include <gtest/gtest.h>

namespace zanvel::writer::text {
namespace {

TEST(WriterText, BlankCountsWhiteSpaceAndZeroWidthCharacters) {
  struct Case {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\r\n", true},
      {"\u200B \u200B ", true},
      {"\u00A0\u3000\uFEFF\u200C\u200D", true},
      {" a ", false},
      {"\u200Bx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
}

TEST(WriterText, CharRangesBecomeByteSpans) {
  const std::string text = "a\u00E9bcd";  // five characters, the second two bytes long
  struct Case {
    std::size_t start, count;
    std::optional<ByteSpan> span;
  } cases[] = {
      {1, 2, ByteSpan{1, 3}}, {5, 0, ByteSpan{6, 0}}, {5, 1, std::nullopt}, {0, 5, ByteSpan{0, 6}},
      {4, 1, ByteSpan{5, 1}}, {6, 0, std::nullopt},   {1, SIZE_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(char_range_to_bytes(text, c.start, c.count), c.span) << c.start << "+" << c.count;
}

TEST(WriterText, ReplaceCharsCountsCharactersAndFallsBackToTheTextAlone) {
  EXPECT_EQ(replace_chars("\U0001F600 hi there", 2, 2, "yo"), "\U0001F600 yo there");
  EXPECT_EQ(replace_chars("abc", 3, 0, "!"), "abc!");
  EXPECT_EQ(replace_chars("abc", 2, 5, "!"), "!");
  EXPECT_EQ(char_slice("\U0001F600abc", 1, 2), "ab");
}

}  // namespace
}  // namespace zanvel::writer::text
