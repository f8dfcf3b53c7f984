#include "core/files/line_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/files/text_file.h"
#include "core/files/unicode_text.h"

namespace zanvel::files {
namespace {

using Found = std::vector<std::pair<std::size_t, std::string>>;

// Lowering each line and searching it, the plain way.
Found plain_matches(std::string_view text, const std::string& query, std::size_t max_lines) {
  Found found;
  std::size_t number = 0;
  for (std::string_view line : split_lines(text)) {
    ++number;
    if (found.size() == max_lines) break;
    if (to_lower(line).find(query) != std::string::npos) found.emplace_back(number, line);
  }
  return found;
}

Found matches(std::string_view text, const std::string& query, std::size_t max_lines = 100) {
  Found found;
  const auto lines = LineMatcher(query).find(text, max_lines, {});
  for (const MatchedLine& line : lines.value()) {
    found.emplace_back(line.number, line.line);
  }
  return found;
}

TEST(LineMatcher, NumbersAndKeepsTheLinesAsRead) {
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    Found expected;
  };
  const Case cases[] = {
      {"ascii lines in any case",
       "a\nNeedle one\nno\nxNEEDLEx\n",
       "needle",
       {{2, "Needle one"}, {4, "xNEEDLEx"}}},
      {"one match a line",
       "needle needle\nneedle",
       "needle",
       {{1, "needle needle"}, {2, "needle"}}},
      {"carriage returns stay", "needle\r\nb\r\n", "needle", {{1, "needle\r"}}},
      {"non-ASCII line between ASCII ones",
       "x\n\xC3\x84pfel NEEDLE\nneedle\n",
       "needle",
       {{2, "\xC3\x84pfel NEEDLE"}, {3, "needle"}}},
      {"non-ASCII query",
       "\xC3\x84PFEL\napfel\n\xC3\xA4pfel\n",
       "\xC3\xA4pfel",
       {{1, "\xC3\x84PFEL"}, {3, "\xC3\xA4pfel"}}},
      {"Kelvin sign lowers to k", "o\xE2\x84\xAA\nok\n", "ok", {{1, "o\xE2\x84\xAA"}, {2, "ok"}}},
      {"capital I with dot lowers to two characters",
       "\xC4\xB0N\n",
       "i\xCC\x87n",
       {{1, "\xC4\xB0N"}}},
      {"full lower case, not folding",
       "STRASSE\nStra\xC3\x9F"
       "e\n",
       "stra\xC3\x9F"
       "e",
       {{2,
         "Stra\xC3\x9F"
         "e"}}},
      {"query across a line feed is not a match", "nee\ndle\n", "needle", {}},
      {"no text", "", "needle", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(c.text, c.query), c.expected) << c.name;
    EXPECT_EQ(plain_matches(c.text, c.query, 100), c.expected) << c.name;
  }
}

// Random texts of ASCII and non-ASCII lines, long and short, against the plain way.
TEST(LineMatcher, AgreesWithLoweringEachLine) {
  const std::string pieces[] = {"needle",   "NEEDLE",   "NeEd",         "le",
                                "x",        " ",        "\n",           "\n",
                                "\xC3\x84", "\xC4\xB0", "\xE2\x84\xAA", std::string(40, 'y')};
  const std::string queries[] = {"needle", "le\xC3\xA4", "i\xCC\x87", "k", "y ne", "x"};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < round % 60; ++i) text += pieces[pick(random)];
    for (const std::string& query : queries) {
      const std::size_t max_lines = 1 + static_cast<std::size_t>(round % 7);
      ASSERT_EQ(matches(text, query, max_lines), plain_matches(text, query, max_lines))
          << "text \"" << text << "\" query \"" << query << "\"";
    }
  }
}

TEST(LineMatcher, StopsAtTheLimitOrWhenAsked) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "needle " + std::to_string(i) + "\n";
  const auto five = LineMatcher("needle").find(twelve, 5, {});
  ASSERT_TRUE(five.has_value());
  ASSERT_EQ(five->size(), 5u);
  EXPECT_EQ(five->back().number, 5u);

  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(LineMatcher("needle").find(twelve, 5, stop.get_token()).has_value());
}

}  // namespace
}  // namespace zanvel::files
