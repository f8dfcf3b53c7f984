#include "core/util/atomic_write.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/restrict_to_owner.h"
#include "core/util/test_scratch.h"

namespace zanvel::util::atomic_write {
namespace {

namespace fs = std::filesystem;
using util::testing::ScopedCurrentDir;
using util::testing::log_text;
using util::testing::names_in;
using util::testing::ScratchDir;

std::string read_all(const fs::path& path) { return util::testing::file_text(path); }

void write_plain(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}


bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Sets the process umask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(TempFileTest, NameIsPrefixRandomCharsSuffixAndDropDeletesIt) {
  ScratchDir dir;
  fs::path path;
  {
    auto temp = create_temp(dir.path(), ".pre", ".suf", 6);
    ASSERT_TRUE(temp) << temp.error().message;
    path = temp->path();
    const std::string name = path.filename();
    ASSERT_EQ(name.size(), 4u + 6u + 4u) << name;
    EXPECT_TRUE(name.starts_with(".pre") && name.ends_with(".suf")) << name;
    for (char c : name.substr(4, 6)) EXPECT_TRUE(is_name_char(c)) << name;
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempFileTest, RelativeFolderGivesAbsolutePathUnderCurrentFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "sub");
  ScopedCurrentDir inside(dir.path());
  auto temp = create_temp("sub", ".tmp", "");
  ASSERT_TRUE(temp) << temp.error().message;
  EXPECT_TRUE(temp->path().is_absolute());
  EXPECT_EQ(fs::canonical(temp->path().parent_path()), fs::canonical(dir / "sub"));
}

TEST(TempFileTest, ClashesDrawNewNamesUntilOneIsFree) {
  ScratchDir dir;
  const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Every one-character name but the last is taken.
  for (char c : chars.substr(0, chars.size() - 1)) write_plain(dir / (std::string("x") + c), "");
  auto temp = create_temp(dir.path(), "x", "", 1);
  ASSERT_TRUE(temp) << temp.error().message;
  EXPECT_EQ(temp->path().filename(), "x9");
}

TEST(TempFileTest, EndlessClashesGiveTooManyTemporaryFiles) {
  ScratchDir dir;
  write_plain(dir / "only", "");
  auto temp = create_temp(dir.path(), "only", "", 0);
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error().code, std::errc::file_exists);
  EXPECT_EQ(temp.error().step, FileStep::CreateTemp);
  EXPECT_EQ(temp.error().message,
            "too many temporary files exist at path \"" + dir.path().string() + "\"");
}

TEST(TempFileTest, PrivateTempIsOwnerOnlyBeforeAnyByteEvenWithOpenUmask) {
  ScratchDir dir;
  ScopedUmask open_mask(0);
  auto temp = create_private_temp(dir.path());
  ASSERT_TRUE(temp) << temp.error().message;
  const std::string name = temp->path().filename();
  EXPECT_TRUE(name.starts_with(".account-") && name.ends_with(".tmp") && name.size() == 19) << name;
  struct stat info {};
  ASSERT_EQ(::fstat(temp->fd(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(TempFileTest, WriteErrorNamesTheTemporaryPath) {
  ScratchDir dir;
  const auto path = dir / "read-only";
  write_plain(path, "");
  TempFile file(UniqueFd(::open(path.c_str(), O_RDONLY)), path);
  auto written = write_temp(file, "bytes");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, FileStep::Write);
  EXPECT_EQ(written.error().message,
            written.error().code.message() + " at path \"" + path.string() + "\"");
}

TEST(PersistTest, MovesOverTheTargetAndKeepsTheFileOpen) {
  ScratchDir dir;
  write_plain(dir / "target", "old");
  auto temp = create_temp(dir.path(), ".tmp", "");
  ASSERT_TRUE(temp);
  ASSERT_TRUE(write_temp(*temp, "new"));
  const auto temp_path = temp->path();
  auto moved = persist(std::move(*temp), dir / "target");
  ASSERT_TRUE(moved) << moved.error().error.message;
  EXPECT_TRUE(moved->valid());
  EXPECT_EQ(read_all(dir / "target"), "new");
  EXPECT_FALSE(fs::exists(temp_path));
}

TEST(PersistTest, FailedMoveHandsBackTheTemporaryFileWhichDropDeletes) {
  ScratchDir dir;
  fs::create_directories(dir / "target" / "child");  // a folder with content cannot be replaced
  auto temp = create_temp(dir.path(), ".tmp", "");
  ASSERT_TRUE(temp);
  const auto temp_path = temp->path();
  {
    auto moved = persist(std::move(*temp), dir / "target");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().error.step, FileStep::Rename);
    EXPECT_EQ(moved.error().file.path(), temp_path);
    EXPECT_TRUE(fs::exists(temp_path));
  }
  EXPECT_FALSE(fs::exists(temp_path));
}

TEST(WriteFileAtomicTest, WritesContentIntoMissingFoldersAndLeavesNoTemporaryFile) {
  struct Case {
    std::string content;
  };
  const Case cases[] = {{""}, {"{\n  \"a\": 1\n}"}, {std::string(1 << 20, 'x')}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const auto target = dir / "a" / "b" / "state.json";
    auto written = write_file_atomic(target, c.content);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(read_all(target), c.content);
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"state.json"});
  }
}

TEST(WriteFileAtomicTest, RelativeTargetLandsInCurrentFolder) {
  ScratchDir dir;
  ScopedCurrentDir inside(dir.path());
  ASSERT_TRUE(write_file_atomic("plain.json", "1"));
  EXPECT_EQ(read_all(dir / "plain.json"), "1");
}

TEST(WriteFileAtomicTest, FailuresReportTheirStepAndLeaveNoTemporaryFile) {
  ScratchDir dir;
  write_plain(dir / "file", "x");
  auto under_file = write_file_atomic(dir / "file" / "state.json", "1");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().step, FileStep::CreateFolder);

  fs::create_directories(dir / "busy" / "child");
  auto over_folder = write_file_atomic(dir / "busy", "1");
  ASSERT_FALSE(over_folder);
  EXPECT_EQ(over_folder.error().step, FileStep::Rename);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"busy", "file"}));
}

TEST(WriteFileAtomicTest, ConcurrentWritersEachLeaveAWholeFile) {
  ScratchDir dir;
  const auto target = dir / "shared.json";
  constexpr int kWriters = 8;
  constexpr int kRounds = 40;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(4096 + w, char('a' + w)));
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) EXPECT_TRUE(write_file_atomic(target, contents[w]));
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string final_text = read_all(target);
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_text), contents.end());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"shared.json"});
}

TEST(WritePrivateFileTest, TargetEndsOwnerOnlyEvenWhenItWasWider) {
  ScratchDir dir;
  const auto target = dir / "secret.json";
  write_plain(target, "old");
  fs::permissions(target, fs::perms(0644));
  ScopedUmask open_mask(0);
  auto written = write_private_file(target, "secret");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read_all(target), "secret");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"secret.json"});
}

TEST(RemoveStaleTempsTest, RemovesOnlyOldUnlockedTemporaryFilesOfTheWrites) {
  ScratchDir dir;
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  for (const char* name : {".account-Ab12Cd.tmp", ".tmpXy98Zw", ".tmpshort", ".account-Ab12Cd.tmp.x",
                           "index.json.tmp", "settings.json", ".tmp12345!"}) {
    write_plain(dir / name, "left over");
    fs::last_write_time(dir / name, old);
  }
  write_plain(dir / ".tmpFresh1", "being written");  // too young to judge
  auto held = create_private_temp(dir.path());      // a live writer's file, locked
  ASSERT_TRUE(held);
  fs::last_write_time(held->path(), old);

  EXPECT_EQ(remove_stale_temps(dir.path()), 2u);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{".tmpshort", ".account-Ab12Cd.tmp.x", "index.json.tmp", "settings.json",
                                   ".tmp12345!", ".tmpFresh1", held->path().filename()}));
  EXPECT_NE(log_text().find("storage: removed the stale temporary file " + (dir / ".tmpXy98Zw").string()),
            std::string::npos);

  EXPECT_EQ(remove_stale_temps(dir.path(), [](std::string_view name) { return name.ends_with(".json.tmp"); }), 1u);
  EXPECT_FALSE(fs::exists(dir / "index.json.tmp"));
  EXPECT_EQ(remove_stale_temps(dir / "missing"), 0u);
}

TEST(RestrictToOwnerTest, FilesGet0600AndFolders0700) {
  ScratchDir dir;
  write_plain(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::permissions(dir / "file", fs::perms(0666));
  fs::permissions(dir / "folder", fs::perms(0777));
  ASSERT_TRUE(restrict_to_owner(dir / "file"));
  ASSERT_TRUE(restrict_to_owner(dir / "folder"));
  EXPECT_EQ(mode_of(dir / "file"), 0600u);
  EXPECT_EQ(mode_of(dir / "folder"), 0700u);
}

TEST(RestrictToOwnerTest, MissingPathIsAnErrorNamingIt) {
  ScratchDir dir;
  auto restricted = restrict_to_owner(dir / "missing");
  ASSERT_FALSE(restricted);
  EXPECT_EQ(restricted.error().step, FileStep::Restrict);
  EXPECT_EQ(restricted.error().code, std::errc::no_such_file_or_directory);
  EXPECT_NE(restricted.error().message.find((dir / "missing").string()), std::string::npos);
}

}  // namespace
}  // namespace zanvel::util::atomic_write
