#include "core/util/text.h"
#include "core/util/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

TEST(Utf8Test, ValidityFollowsTheEncodingRules) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"gr\xC3\xBC\xC3\x9F", true},          // two-byte letters
      {"\xE2\x82\xAC", true},                // euro sign
      {"\xF0\x9F\x98\x80", true},            // four bytes
      {"\xC0\xAF", false},                   // overlong
      {"\xED\xA0\x80", false},               // surrogate
      {"\xF4\x90\x80\x80", false},           // past U+10FFFF
      {"\xE2\x82", false},                   // cut short
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Test, LossyReplacesEachIllFormedPartOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
      {"a\xE2\x82z", "a\xEF\xBF\xBDz"},                           // one cut sequence, one mark
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // two stray bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three marks
      {"/home/\x80x", "/home/\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

// Runs of plain text are passed over in words: a fault at any place in or beside one is found.
TEST(Utf8Test, AStrayByteIsFoundAtEveryPlaceOfALongPlainRun) {
  const std::string plain = "twenty-one characters";
  for (std::size_t at = 0; at <= plain.size(); ++at) {
    const std::string before = plain.substr(0, at), after = plain.substr(at);
    EXPECT_FALSE(is_valid_utf8(before + "\x80" + after)) << at;
    EXPECT_EQ(utf8_lossy(before + "\x80" + after), before + "\xEF\xBF\xBD" + after) << at;
    EXPECT_TRUE(is_valid_utf8(before + "\xC3\xBC" + after)) << at;
    EXPECT_EQ(utf8_lossy(before + "\xE2\x82" + after), before + "\xEF\xBF\xBD" + after) << at;
  }
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\f x \n", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},           // no-break space, ideographic space
      {"\xE2\x80\xA8x\xE2\x80\x8A", "x"},       // line separator, hair space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space stays
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_whitespace(c.text), c.trimmed) << c.text;
}

TEST(TextTest, AsciiLowerLeavesOtherBytes) {
  EXPECT_EQ(ascii_lower("YeS <TRUE/> \xC3\x84"), "yes <true/> \xC3\x84");
}

}  // namespace
}  // namespace zanvel::util
