#include "core/http/line_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::http {
namespace {

// Feeds the pieces in order, collecting every line as soon as it is complete, then the rest.
std::vector<std::string> split(const std::vector<std::string>& pieces) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    splitter.feed(piece);
    while (auto line = splitter.next_line()) lines.push_back(*line);
  }
  if (auto last = splitter.finish()) lines.push_back(*last);
  return lines;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> lines;
};

TEST(LineSplitterTest, SplitsAtEveryKindOfLineEnd) {
  const SplitCase cases[] = {
      {"line feeds", {"a\nb\n"}, {"a", "b"}},
      {"carriage return and line feed", {"a\r\nb\r\n"}, {"a", "b"}},
      {"lone carriage returns", {"a\rb\r"}, {"a", "b"}},
      {"mixed", {"a\r\n\nb\rc\n"}, {"a", "", "b", "c"}},
      {"pair split across pieces", {"a\r", "\nb\n"}, {"a", "b"}},
      {"return then text in the next piece", {"a\r", "b\n"}, {"a", "b"}},
      {"line split across pieces", {"da", "ta: x", "\n"}, {"data: x"}},
      {"last line without an end", {"a\nrest"}, {"a", "rest"}},
      {"empty lines kept", {"\n\n"}, {"", ""}},
      {"nothing", {}, {}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split(c.pieces), c.lines) << c.name;
}

TEST(LineSplitterTest, DoesNotHandOutAnUnfinishedLine) {
  LineSplitter splitter;
  splitter.feed("partial");
  EXPECT_EQ(splitter.next_line(), std::nullopt);
  splitter.feed(" line\r");
  EXPECT_EQ(splitter.next_line(), "partial line");
  EXPECT_EQ(splitter.next_line(), std::nullopt);
}

TEST(LineSplitterTest, NoticesALineOverTheLimit) {
  LineSplitter splitter(8);
  splitter.feed("12345678");
  EXPECT_FALSE(splitter.overflowed());
  splitter.feed("9");
  EXPECT_TRUE(splitter.overflowed());
  splitter.feed("\nok\n");
  EXPECT_EQ(splitter.next_line(), "123456789");
  EXPECT_FALSE(splitter.overflowed());
}

TEST(LineSplitterTest, KeepsOrderOverManySmallPieces) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += 7) pieces.push_back(text.substr(at, 7));
  const auto lines = split(pieces);
  ASSERT_EQ(lines.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
}

}  // namespace
}  // namespace zanvel::http
