#include "core/files/file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/util/test_scratch.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A clock that moves one second each time it is read.
SearchLimits one_second_ticks() {
  SearchLimits limits;
  limits.name_pass_limit = std::chrono::hours(1);
  limits.whole_search_limit = std::chrono::hours(2);
  auto ticks = std::make_shared<int>(0);
  limits.now = [ticks] { return SearchLimits::Clock::time_point(std::chrono::seconds(++*ticks)); };
  return limits;
}

std::vector<std::string> sorted(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

class FileSearchTest : public ::testing::Test {
 protected:
  FileSearchTest() : home_(tree_.folder("home")), guard_(home_, {}) {}

  json search(std::string_view path, std::string_view query, const SearchLimits& limits = {}) {
    return search_files_in(guard_, path, query, limits);
  }

  util::testing::ScratchDir tree_;
  fs::path home_;
  HomeGuard guard_;
};

TEST_F(FileSearchTest, FindsNamesAndLinesInAnyCase) {
  tree_.write("home/docs/Needle-Notes.md", "nothing here\n");
  tree_.write("home/docs/guide.md", "# Title\nBeta NEEDLE\nnone\nneedle again\n");
  const json result = search("~/docs", "NeEdLe");
  EXPECT_EQ(result.at("folder"), (home_ / "docs").string());
  EXPECT_EQ(sorted(result.at("names")), std::vector<std::string>{"Needle-Notes.md"});
  EXPECT_EQ(sorted(result.at("matches")),
            (std::vector<std::string>{"guide.md:2:Beta NEEDLE", "guide.md:4:needle again"}));
  EXPECT_FALSE(result.contains("note"));
}

TEST_F(FileSearchTest, NeverSearchesSkippedFoldersOrSecretFiles) {
  tree_.write("home/p/.git/config", "needle\n");
  tree_.write("home/p/node_modules/x/needle.js", "needle\n");
  tree_.write("home/p/.env", "SECRET=needle\n");
  tree_.write("home/.ssh/needle", "needle\n");
  tree_.link("home/p/linked.txt", home_ / "p/.env");
  const json result = search("~", "needle");
  EXPECT_TRUE(result.at("names").empty()) << result.dump();
  EXPECT_TRUE(result.at("matches").empty()) << result.dump();
  EXPECT_EQ(result.at("note"), "No matches.");
}

TEST_F(FileSearchTest, CapsNamesLinesPerFileAndLineLength) {
  for (int i = 0; i < 60; ++i) tree_.write("home/n/needle" + std::to_string(i), "");
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "needle " + std::to_string(i) + "\n";
  tree_.write("home/t/twelve.txt", twelve);
  tree_.write("home/t/long.txt", "needle" + std::string(1000, 'x'));
  EXPECT_EQ(search("~/n", "needle").at("names").size(), 50u);

  const json lines = search("~/t", "needle");
  std::size_t from_twelve = 0;
  for (const auto& match : lines.at("matches")) {
    const std::string text = match.get<std::string>();
    if (text.starts_with("twelve.txt:")) ++from_twelve;
    if (text.starts_with("long.txt:")) {
      EXPECT_EQ(text.size(), 300u);
    }
  }
  EXPECT_EQ(from_twelve, 5u);
}

TEST_F(FileSearchTest, StopsAtOneHundredMatches) {
  for (int i = 0; i < 30; ++i) tree_.write("home/m/f" + std::to_string(i), "hit\nhit\nhit\nhit\n");
  const json result = search("~/m", "hit");
  EXPECT_EQ(result.at("matches").size(), 100u);
  EXPECT_EQ(result.at("note"), "Stopped at 100 text matches. Search a narrower folder or phrase.");
}

TEST_F(FileSearchTest, MatchesAreRedactedAndQueriesMayBeBlank) {
  tree_.write("home/s/cfg.txt", "token: ghp_abcdefghij1234567890\nnospace\n");
  EXPECT_EQ(search("~/s", "token").at("matches"), json::array({"cfg.txt:1:token: [redacted]"}));
  EXPECT_EQ(search("~/s", " ").at("matches"), json::array({"cfg.txt:1:token: [redacted]"}));
}

TEST_F(FileSearchTest, RefusalsAndEmptyQuery) {
  EXPECT_EQ(search("~", ""), json({{"error", "Say what to search for."}}));
  EXPECT_EQ(search("../..", "x"), json({{"error", "Zanvel reads only inside your home folder."}}));
  EXPECT_EQ(search("~/.aws", "x"),
            json({{"error", "That holds private keys or settings, so Zanvel doesn't read it."}}));
}

TEST_F(FileSearchTest, RootedAtAFileFindsNothing) {
  tree_.write("home/one.txt", "needle\n");
  const json result = search("~/one.txt", "needle");
  EXPECT_TRUE(result.at("names").empty());
  EXPECT_TRUE(result.at("matches").empty());
  EXPECT_EQ(result.at("note"), "No matches.");
}

TEST_F(FileSearchTest, ContentBudgetIsShorterOnceNamesWereFound) {
  for (int i = 0; i < 30; ++i) tree_.write("home/b/f" + std::to_string(i) + ".txt", "word\n");
  const json without_names = search("~/b", "word", one_second_ticks());
  tree_.write("home/b/word.txt", "");
  const json with_names = search("~/b", "word", one_second_ticks());
  const std::string note =
      "Stopped reading file text early, so text matches are incomplete. Search a smaller folder "
      "for more.";
  EXPECT_EQ(without_names.at("note"), note);
  EXPECT_EQ(with_names.at("note"), note);
  EXPECT_GT(with_names.at("matches").size(), 0u);
  EXPECT_LT(with_names.at("matches").size(), without_names.at("matches").size());
  EXPECT_LE(without_names.at("matches").size(), 15u);
}

TEST_F(FileSearchTest, WholeSearchDeadlineAndEntryCapCoverTheNamePass) {
  for (int i = 0; i < 20; ++i) tree_.write("home/w/f" + std::to_string(i), "word\n");
  const std::string note =
      "Stopped looking through files early, so results are incomplete. Search a smaller folder "
      "for more.";

  SearchLimits capped;
  capped.max_walked_entries = 5;
  const json by_cap = search("~/w", "word", capped);
  EXPECT_EQ(by_cap.at("note"), note);
  EXPECT_LE(by_cap.at("matches").size(), 5u);

  SearchLimits short_deadline = one_second_ticks();
  short_deadline.whole_search_limit = std::chrono::seconds(8);
  const json by_time = search("~/w", "word", short_deadline);
  EXPECT_EQ(by_time.at("note"), note);
  EXPECT_LT(by_time.at("matches").size(), 8u);
}

}  // namespace
}  // namespace zanvel::files
