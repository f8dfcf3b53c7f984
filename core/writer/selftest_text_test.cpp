// Reversed tails counted in characters, never in bytes.
#include "core/writer/selftest_text.h"

#include <gtest/gtest.h>

namespace zanvel::writer::selftest {
namespace {

TEST(ReverseChars, TakesTheLastCharactersLastOneFirst) {
  struct TailCase {
    std::string_view text;
    std::size_t count;
    std::string_view reversed;
  };
  const TailCase cases[] = {
      {"hello", 3, "oll"},
      {"hello", 5, "olleh"},
      {"hello", 0, ""},
      {"hello", 99, "olleh"},
      {"", 4, ""},
      {"a\xC3\xB1" "b\xE2\x82\xAC", 2, "\xE2\x82\xAC" "b"},                  // "añb€"
      {"a\xC3\xB1" "b\xE2\x82\xAC", 3, "\xE2\x82\xAC" "b\xC3\xB1"},
      {"a\xC3\xB1" "b\xE2\x82\xAC", 10, "\xE2\x82\xAC" "b\xC3\xB1" "a"},
      {"x\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},                           // a four-byte character
      {"ab\xFF", 1, "\xEF\xBF\xBD"},                                           // an invalid byte as U+FFFD
      {"ab\xE2\x82", 2, "\xEF\xBF\xBD" "b"},                                   // a cut character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.count);
    EXPECT_EQ(reverse_chars(c.text, c.count), c.reversed);
  }
}

TEST(ReverseString, OfTheReversedTailGivesTheTailInItsOrder) {
  struct TextCase {
    std::string_view text;
    std::size_t count;
    std::string_view tail;
  };
  const TextCase cases[] = {
      {"error: disk full", 4, "full"},
      {"a\xC3\xB1" "b\xE2\x82\xAC", 3, "\xC3\xB1" "b\xE2\x82\xAC"},
      {"a\xC3\xB1" "b\xE2\x82\xAC", 0, ""},
      {"a\xC3\xB1" "b\xE2\x82\xAC", 100, "a\xC3\xB1" "b\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1, "\xF0\x9F\x98\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.count);
    EXPECT_EQ(reverse_string(reverse_chars(c.text, c.count)), c.tail);
  }
  EXPECT_EQ(reverse_string("a\xC3\xB1" "b\xE2\x82\xAC"), "\xE2\x82\xAC" "b\xC3\xB1" "a");
  EXPECT_EQ(reverse_string("\xC3"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zanvel::writer::selftest
