#include "core/util/keep_aside.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::util {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::ScratchDir;


void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(BadCopySuffixTest, IsTheUtcTimeInBasicForm) {
  EXPECT_EQ(bad_copy_suffix(std::chrono::system_clock::from_time_t(0)), ".bad-19700101T000000Z");
  EXPECT_EQ(bad_copy_suffix(std::chrono::system_clock::from_time_t(1798320739)), ".bad-20261226T213219Z");
}

TEST(KeepBadFileTest, CopiesNeverReplaceEachOtherAndTheLogNamesThem) {
  ScratchDir dir;
  const fs::path file = dir / "skills.json";
  std::vector<fs::path> copies;
  for (const char* text : {"first", "second", "third"}) {
    write(file, text);
    auto kept = keep_bad_file("skills", file, "expected value at line 1 column 1");
    ASSERT_TRUE(kept) << kept.error().message;
    copies.push_back(*kept);
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(names_in(dir.path()).size(), 3u);
  EXPECT_EQ(read_whole_file(copies[0]).value(), "first");
  EXPECT_EQ(read_whole_file(copies[1]).value(), "second");
  EXPECT_EQ(read_whole_file(copies[2]).value(), "third");
  EXPECT_TRUE(copies[0].filename().string().starts_with("skills.json.bad-"));
  const std::string log = testing::log_text();
  EXPECT_NE(log.find("skills: skills.json did not read (expected value at line 1 column 1); kept as " +
                     copies[2].filename().string()),
            std::string::npos)
      << log;
}

TEST(KeepBadFileTest, NamedCopyHoldsTheNewestAndOlderOnesGetTimestamps) {
  ScratchDir dir;
  const fs::path file = dir / "provider.json";
  for (const char* text : {"one", "two", "three"}) {
    write(file, text);
    auto kept = keep_bad_file_as("provider", file, "provider.json.bad", "invalid");
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, dir / "provider.json.bad");
  }
  EXPECT_EQ(read_whole_file(dir / "provider.json.bad").value(), "three");
  std::multiset<std::string> older;
  for (const auto& name : names_in(dir.path())) {
    if (name == "provider.json.bad") continue;
    EXPECT_TRUE(name.starts_with("provider.json.bad-")) << name;
    older.insert(read_whole_file(dir / name).value());
  }
  EXPECT_EQ(older, (std::multiset<std::string>{"one", "two"}));
}

TEST(KeepBadFileTest, FailedMoveIsReturnedAndLogged) {
  ScratchDir dir;
  auto kept = keep_bad_file("settings", dir / "settings.json", "invalid");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().step, FileStep::KeepAside);
  EXPECT_NE(testing::log_text().find("settings: settings.json did not read (invalid) and could not be kept aside: "),
            std::string::npos);
  std::filesystem::create_directory(dir / "settings.json");
  EXPECT_FALSE(keep_bad_file("settings", dir / "settings.json", "invalid"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json"));
}

}  // namespace
}  // namespace zanvel::util
