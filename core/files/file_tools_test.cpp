#include "core/files/file_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/util/test_scratch.h"
#include "testing/case_printer.h"

namespace zanvel::files {
namespace {

using zanvel::test_cases::PrintTo;

namespace fs = std::filesystem;
using nlohmann::json;

class FileToolsTest : public ::testing::Test {
 protected:
  FileToolsTest() : home_(tree_.folder("home")), guard_(home_, {}) {}

  std::vector<std::string> entries(const json& result) {
    std::vector<std::string> out;
    for (const auto& entry : result.at("entries")) out.push_back(entry.get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }

  util::testing::ScratchDir tree_;
  fs::path home_;
  HomeGuard guard_;
};

TEST_F(FileToolsTest, ListShowsThreeLevelsAndSkipsBuildFoldersAndSecrets) {
  tree_.write("home/a/b/c/d.txt", "deep");
  tree_.write("home/a/top.txt", "x");
  tree_.write("home/app/node_modules/pkg/index.js", "x");
  tree_.write("home/app/.git/config", "x");
  tree_.write("home/app/.env.local", "SECRET=1");
  tree_.write("home/app/env.txt", "x");
  tree_.write("home/.ssh/id_rsa", "key");
  tree_.folder("home/target");
  tree_.link("home/linked", home_ / "target");

  const json result = list_folder_in(guard_, "~");
  EXPECT_EQ(result.at("folder"), home_.string());
  EXPECT_FALSE(result.contains("note"));
  const std::vector<std::string> expected = {"a/",   "a/b/",        "a/b/c/", "a/top.txt",
                                             "app/", "app/env.txt", "linked", "target/"};
  EXPECT_EQ(entries(result), expected);
}

TEST_F(FileToolsTest, ListCutsAtFourHundredEntries) {
  for (int i = 0; i < 400; ++i) tree_.write("home/many/f" + std::to_string(i), "");
  const json exact = list_folder_in(guard_, "~/many");
  EXPECT_EQ(exact.at("entries").size(), 400u);
  EXPECT_FALSE(exact.contains("note"));

  tree_.write("home/many/f400", "");
  const json cut = list_folder_in(guard_, "~/many");
  EXPECT_EQ(cut.at("entries").size(), 400u);
  EXPECT_EQ(cut.at("note"), "Only the first 400 entries. List a subfolder for more.");
}

TEST_F(FileToolsTest, ListFailures) {
  tree_.write("home/file.txt", "x");
  EXPECT_EQ(list_folder_in(guard_, "~/missing"),
            json({{"error", "No folder at " + (home_ / "missing").string() + "."}}));
  EXPECT_EQ(list_folder_in(guard_, "file.txt"),
            json({{"error", "No folder at " + (home_ / "file.txt").string() + "."}}));
  EXPECT_EQ(list_folder_in(guard_, "../.."),
            json({{"error", "Zanvel reads only inside your home folder."}}));
  EXPECT_EQ(list_folder_in(guard_, "~/.SSH"),
            json({{"error", "That holds private keys or settings, so Zanvel doesn't read it."}}));
}

struct ReadCase {
  const char* name;
  std::string content;
  std::uint64_t from_line;
  std::string lines;
  std::string text;
  std::optional<std::uint64_t> next_line;
};

class ReadTable : public FileToolsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTable, ReadsTheWindow) {
  const ReadCase& c = GetParam();
  tree_.write("home/file.txt", c.content);
  const json result = read_text_file_in(guard_, "~/file.txt", c.from_line);
  ASSERT_FALSE(result.contains("error")) << result.dump();
  EXPECT_EQ(result.at("file"), (home_ / "file.txt").string());
  EXPECT_EQ(result.at("lines"), c.lines);
  EXPECT_EQ(result.at("text"), c.text);
  if (c.next_line) {
    EXPECT_EQ(result.at("next_line"), *c.next_line);
  } else {
    EXPECT_FALSE(result.contains("next_line"));
  }
}

const std::string kLongLine(20'000, 'x');
const std::string kLine9000(9'000, 'y');

INSTANTIATE_TEST_SUITE_P(
    Windows, ReadTable,
    ::testing::Values(
        ReadCase{"empty", "", 0, "1-1 of 1", "", std::nullopt},
        ReadCase{"whole", "a\nb\r\nc", 0, "1-3 of 3", "a\nb\r\nc", std::nullopt},
        ReadCase{"trailing_line_feed", "a\nb\n", 1, "1-3 of 3", "a\nb\n", std::nullopt},
        ReadCase{"from_second", "# Demo\nAlpha line\n", 2, "2-3 of 3", "Alpha line\n",
                 std::nullopt},
        ReadCase{"beyond_end", "a\nb\nc", 99, "3-3 of 3", "c", std::nullopt},
        ReadCase{"long_single_line", kLongLine, 0, "1-1 of 1", kLongLine, std::nullopt},
        ReadCase{"window_budget", kLine9000 + "\n" + kLine9000 + "\nz", 0, "1-1 of 3", kLine9000,
                 2},
        ReadCase{"secret_redacted", "token ghp_abcdefghij1234567890\n", 0, "1-2 of 2",
                 "token [redacted]\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileToolsTest, ReadWindowCountsCharactersNotBytes) {
  // 7,000 two-byte characters a line: two lines fit in 15,000 characters, three do not.
  std::string line;
  for (int i = 0; i < 7000; ++i) line += "\xC3\xA9";
  tree_.write("home/wide.txt", line + "\n" + line + "\n" + line);
  const json result = read_text_file_in(guard_, "wide.txt", 0);
  EXPECT_EQ(result.at("lines"), "1-2 of 3");
  EXPECT_EQ(result.at("next_line"), 3);
}

TEST_F(FileToolsTest, ReadRefusesNonTextAndLargeFiles) {
  tree_.write("home/nul.bin", std::string("ab\0cd", 5));
  tree_.write("home/latin1.txt", "caf\xe9");
  tree_.write("home/late_latin1.txt", std::string(21, 'a') + "caf\xe9");
  tree_.write("home/big.txt", std::string(5'000'001, 'a'));
  std::string late_nul(9000, 'a');
  late_nul += '\0';
  tree_.write("home/late_nul.txt", late_nul);
  EXPECT_EQ(read_text_file_in(guard_, "nul.bin", 0),
            json({{"error", "nul.bin is not a text file."}}));
  EXPECT_EQ(read_text_file_in(guard_, "latin1.txt", 0),
            json({{"error", "latin1.txt is not a text file."}}));
  EXPECT_EQ(read_text_file_in(guard_, "late_latin1.txt", 0),
            json({{"error", "late_latin1.txt is not a text file."}}));
  EXPECT_EQ(read_text_file_in(guard_, "big.txt", 0),
            json({{"error", "big.txt is too large to read."}}));
  EXPECT_FALSE(read_text_file_in(guard_, "late_nul.txt", 0).contains("error"));
}

TEST_F(FileToolsTest, ReadFailuresComeBackAsErrors) {
  tree_.write("home/project/.env.local", "SECRET=1");
  EXPECT_EQ(read_text_file_in(guard_, "~/missing.txt", 0),
            json({{"error", "No such file or directory"}}));
  EXPECT_EQ(read_text_file_in(guard_, "project/.env.local", 0),
            json({{"error", "That holds private keys or settings, so Zanvel doesn't read it."}}));
  EXPECT_EQ(read_text_file_in(guard_, "/etc/hosts", 0),
            json({{"error", "Zanvel reads only inside your home folder."}}));
}

}  // namespace
}  // namespace zanvel::files
