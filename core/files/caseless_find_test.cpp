#include "core/files/caseless_find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/files/unicode_text.h"

namespace zanvel::files {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes that differ from a letter only in the 0x20 bit ('@' and '`', '[' and '{'), so a wrong
// fold shows, besides letters of both cases and line feeds.
constexpr std::string_view kAlphabet = "aAbBzZ@`[{^~09 \n";

std::string random_text(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kAlphabet[pick(random)];
  return text;
}

// Every start position in texts of every length up to three blocks, with queries taken from the
// text (so they occur) and made up (so they mostly do not), against lowering then searching.
TEST(AsciiCaselessFinder, FindsWhatSearchingTheLowerCaseFinds) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length <= 50; ++length) {
    for (int round = 0; round < 20; ++round) {
      const std::string text = random_text(random, length);
      const std::string lowered = ascii_lower(text);
      std::uniform_int_distribution<std::size_t> query_length(1, 20);
      std::string query = random_text(random, query_length(random));
      if (length > 0 && round % 2 == 0) {
        std::uniform_int_distribution<std::size_t> at(0, length - 1);
        const std::size_t begin = at(random);
        query = text.substr(begin, std::min(query.size(), length - begin));
      }
      query = ascii_lower(query);
      const AsciiCaselessFinder finder(query);
      for (std::size_t from = 0; from <= length + 1; ++from) {
        ASSERT_EQ(finder.find(text, from), lowered.find(query, from))
            << "text \"" << text << "\" query \"" << query << "\" from " << from;
      }
    }
  }
}

TEST(AsciiCaselessFinder, EdgesOfTextAndQuery) {
  const std::string long_text = std::string(40, 'x') + "NeEdLe";
  EXPECT_EQ(AsciiCaselessFinder("needle").find(long_text, 0), 40u);    // ends the text
  EXPECT_EQ(AsciiCaselessFinder("needle").find(long_text, 41), npos);  // starts past it
  EXPECT_EQ(AsciiCaselessFinder("x").find(long_text, 39), 39u);
  EXPECT_EQ(AsciiCaselessFinder(std::string(17, 'x')).find(long_text, 0), 0u);
  EXPECT_EQ(AsciiCaselessFinder(std::string(41, 'x')).find(long_text, 0), npos);
  EXPECT_EQ(AsciiCaselessFinder("needle").find("", 0), npos);
  EXPECT_EQ(AsciiCaselessFinder("@").find("`", 0), npos);
  // A query with other than ASCII in it never occurs in ASCII text.
  EXPECT_EQ(AsciiCaselessFinder("\xC3\xA4pfel").find("APFEL apfel \xC3\x84PFEL", 0), npos);
}

TEST(FindNonAscii, FindsTheFirstHighByteFromAnyStart) {
  std::string text(30, 'a');
  EXPECT_EQ(find_non_ascii(text, 0), npos);
  text[9] = '\xC3';
  text[21] = '\x80';
  EXPECT_EQ(find_non_ascii(text, 0), 9u);
  EXPECT_EQ(find_non_ascii(text, 9), 9u);
  EXPECT_EQ(find_non_ascii(text, 10), 21u);
  EXPECT_EQ(find_non_ascii(text, 22), npos);
  EXPECT_EQ(find_non_ascii(text, 30), npos);
}

}  // namespace
}  // namespace zanvel::files
