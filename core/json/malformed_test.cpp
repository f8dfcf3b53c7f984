// Every malformed text made from one seed must be refused with the error recorded in
// testdata/malformed_errors.txt, by the document readers and by skip_value alike.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/reader.h"
#include "build_paths.h"

namespace zanvel::json {
namespace {

constexpr std::size_t kDepth = 5;

const std::string kSeed =
    "{\"id\": 12, \"name\": \"a\\u00e9\\\"b\xc3\xa9\",\n"
    " \"list\": [1.5e3, -0, 0.25, true, false, null],\n"
    " \"deep\": {\"x\": [{}, []], \"y\": \"\\ud83d\\ude00\", \"z\": 18446744073709551615}}\n";

struct Mutant {
  std::string name;
  std::string text;
};

// Every cut of the seed, every byte replaced by each of a few bytes, every byte dropped; each
// distinct text once, named by how it was made.
std::vector<Mutant> mutants_of(const std::string& seed) {
  static constexpr char kReplacements[] = {'x', '"', ',', ':', '}', ']', '{', '[',
                                           '\\', '\x01', '\xff', '-', '0', 'e', '.', '\n'};
  std::set<std::string> seen;
  std::vector<Mutant> out;
  const auto add = [&](std::string name, std::string text) {
    if (text != seed && seen.insert(text).second) out.push_back({std::move(name), std::move(text)});
  };
  for (std::size_t i = 0; i < seed.size(); ++i) add("cut " + std::to_string(i), seed.substr(0, i));
  for (std::size_t i = 0; i < seed.size(); ++i) {
    for (const char replacement : kReplacements) {
      std::string text = seed;
      text[i] = replacement;
      add("set " + std::to_string(i) + " " + std::to_string(static_cast<unsigned char>(replacement)), text);
    }
  }
  for (std::size_t i = 0; i < seed.size(); ++i) {
    std::string text = seed;
    text.erase(i, 1);
    add("drop " + std::to_string(i), text);
  }
  return out;
}

// Mutant name -> error text, one tab-separated pair a line.
std::map<std::string, std::string> recorded_errors() {
  std::ifstream file(std::string(ZANVEL_SOURCE_DIR) + "/core/json/testdata/malformed_errors.txt");
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(file, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out.emplace(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

std::string skip_error(const std::string& text) {
  TextCursor cursor(text, kDepth);
  if (cursor.skip_value()) {
    cursor.skip_whitespace();
    if (cursor.at_end()) return "accepted";
    cursor.fail_at_current("trailing characters");
  }
  return cursor.take_error().to_string();
}

TEST(MalformedTable, EveryMutantGivesItsRecordedError) {
  const auto recorded = recorded_errors();
  ASSERT_FALSE(recorded.empty());
  ASSERT_TRUE(parse(kSeed, {.max_depth = kDepth}).has_value());
  std::size_t refused = 0;
  for (const auto& mutant : mutants_of(kSeed)) {
    const auto tree = parse(mutant.text, {.max_depth = kDepth});
    const auto ordered = parse_ordered(mutant.text, {.max_depth = kDepth});
    const auto sorted = parse_sorted(mutant.text, {.max_depth = kDepth});
    const auto expected = recorded.find(mutant.name);
    if (expected == recorded.end()) {
      EXPECT_TRUE(tree.has_value()) << mutant.name << ": " << tree.error().to_string();
      EXPECT_TRUE(ordered.has_value()) << mutant.name << ": " << ordered.error().to_string();
      EXPECT_TRUE(sorted.has_value()) << mutant.name;
      if (tree && ordered) EXPECT_EQ(to_ordered_json(tree->root()).dump(), ordered->dump()) << mutant.name;
      continue;
    }
    ++refused;
    ASSERT_FALSE(tree.has_value()) << mutant.name;
    EXPECT_EQ(tree.error().to_string(), expected->second) << mutant.name;
    ASSERT_FALSE(ordered.has_value()) << mutant.name;
    EXPECT_EQ(ordered.error().to_string(), expected->second) << mutant.name;
    ASSERT_FALSE(sorted.has_value()) << mutant.name;
    EXPECT_EQ(sorted.error().to_string(), expected->second) << mutant.name;
    // Skipping checks everything but duplicate keys.
    if (!expected->second.starts_with("duplicate field")) {
      EXPECT_EQ(skip_error(mutant.text), expected->second) << mutant.name;
    }
  }
  EXPECT_EQ(refused, recorded.size()) << "recorded mutants that were not made";
}

}  // namespace
}  // namespace zanvel::json
