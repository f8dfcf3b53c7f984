#include "core/skills/skills_store.h"

#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::skills {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

class SkillsStoreTest : public testing::Test {
 protected:
  void write(std::string_view text) { std::ofstream(home_ / "skills.json") << text; }
  std::string file_text() const { return util::testing::file_text(home_ / "skills.json"); }
  // The kept copies of skills.json that did not read.
  std::vector<std::string> bad_copies() const {
    std::vector<std::string> texts;
    for (const auto& name : util::testing::names_in(home_, "skills.json.bad-")) {
      texts.push_back(util::testing::file_text(home_ / name));
    }
    return texts;
  }

  util::testing::ScratchDir scratch_;
  const fs::path& home_ = scratch_.path();
};

TEST_F(SkillsStoreTest, MissingFileGivesNoSkills) {
  EXPECT_EQ(SkillsStore::open(home_).ids(), Ids{});
  EXPECT_EQ(SkillsStore::open(home_).path(), home_ / "skills.json");
}

struct FileCase {
  std::string text;
  Ids ids;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.text; }

class SkillsFileReading : public SkillsStoreTest, public testing::WithParamInterface<FileCase> {};

TEST_P(SkillsFileReading, CleansWhatItReads) {
  write(GetParam().text);
  EXPECT_EQ(SkillsStore::open(home_).ids(), GetParam().ids);
  EXPECT_EQ(read_id_list(home_ / "skills.json"), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SkillsFileReading,
    testing::Values(FileCase{R"(["codex", "notion", "codex", "Codex", "maps"])", {"codex", "maps"}},
                    FileCase{R"({"ids": ["codex"]})", {}},
                    FileCase{R"([1, "codex"])", {}},
                    FileCase{R"(["codex"] x)", {}},
                    FileCase{"[\"codex\"]\n\n\r\n\t ", {"codex"}},
                    FileCase{R"(["codex")", {}},
                    FileCase{"", {}}));

TEST_F(SkillsStoreTest, FileThatDoesNotReadIsKeptAsideBeforeTheNextSave) {
  write(R"(["codex", "maps")");
  SkillsStore store = SkillsStore::open(home_);
  EXPECT_EQ(store.ids(), Ids{});
  ASSERT_TRUE(store.save(Ids{"spotify"}));
  EXPECT_EQ(bad_copies(), Ids{R"(["codex", "maps")"});
  EXPECT_NE(util::testing::log_text().find("skills: skills.json did not read ("), std::string::npos);

  write("[1]");
  store.reload();
  write("[2]");
  store.reload();
  EXPECT_EQ(bad_copies().size(), 3u) << "a later copy never replaces an earlier one";
}

TEST_F(SkillsStoreTest, FileWithUnknownIdsIsCleanedNotKeptAside) {
  write(R"(["codex", "notion"])");
  EXPECT_EQ(SkillsStore::open(home_).ids(), Ids{"codex"});
  EXPECT_EQ(bad_copies(), Ids{});
}

TEST(ParseIdList, RefusesWhatIsNotAnArrayOfStrings) {
  EXPECT_EQ(parse_id_list(R"(["a", "b"])").value(), (Ids{"a", "b"}));
  EXPECT_FALSE(parse_id_list(R"("a")").has_value());
  EXPECT_FALSE(parse_id_list(R"(["a", null])").has_value());
  EXPECT_EQ(parse_id_list("[] x").error().message, "trailing characters at line 1 column 4");
}

TEST_F(SkillsStoreTest, SaveKeepsKnownSkillsOnceInTheGivenOrder) {
  SkillsStore store = SkillsStore::open(home_);
  ASSERT_TRUE(store.save(Ids{"maps", "github-auth", "maps"}));
  EXPECT_EQ(file_text(), "[\n  \"maps\",\n  \"github-auth\"\n]");
  EXPECT_EQ(store.ids(), (Ids{"maps", "github-auth"}));

  ASSERT_TRUE(store.save(Ids{"obsidian", "linear", "spotify", "google-workspace", "obsidian",
                             "imessage"}));
  EXPECT_EQ(file_text(), "[\n  \"obsidian\",\n  \"spotify\"\n]");
  store.reload();
  EXPECT_EQ(store.ids(), (Ids{"obsidian", "spotify"}));

  ASSERT_TRUE(store.save(Ids{"Obsidian"}));
  EXPECT_EQ(file_text(), "[]");
  EXPECT_FALSE(fs::exists(home_ / "connections.json"));
}

TEST_F(SkillsStoreTest, SaveCreatesMissingFoldersAndLeavesNoTemporaryFile) {
  SkillsStore store = SkillsStore::open(home_ / "a" / "b");
  ASSERT_TRUE(store.save(Ids{"codex"}));
  EXPECT_EQ(SkillsStore::open(home_ / "a" / "b").ids(), Ids{"codex"});
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home_ / "a" / "b")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SkillsStoreTest, FailedSaveStillUpdatesTheList) {
  SkillsStore store = SkillsStore::open(home_ / "blocked");
  std::ofstream(home_ / "blocked") << "a file where the folder should be";
  const auto saved = store.save(Ids{"codex", "nope"});
  ASSERT_FALSE(saved.has_value());
  EXPECT_FALSE(saved.error().message.empty());
  EXPECT_EQ(store.ids(), Ids{"codex"});
}

}  // namespace
}  // namespace zanvel::skills
