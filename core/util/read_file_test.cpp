#include "core/util/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::util {
namespace {

using testing::ScratchDir;

TEST(ReadFileTest, ReadsEveryByteOfLargeAndBinaryFiles) {
  ScratchDir dir;
  std::string bytes(200'000, 'x');
  bytes[7] = '\0';
  bytes.back() = '\xff';
  std::ofstream(dir / "big", std::ios::binary) << bytes;
  EXPECT_EQ(read_whole_file(dir / "big").value(), bytes);
  EXPECT_EQ(read_file_if_present(dir / "big").value(), bytes);
  std::ofstream(dir / "empty").close();
  EXPECT_EQ(read_whole_file(dir / "empty").value(), "");
}

TEST(ReadFileTest, ReadsFilesOfEverySizeAroundItsBuffersAndFilesWithoutASize) {
  ScratchDir dir;
  for (const std::size_t size : {1u, 255u, 256u, 257u, 65535u, 65536u, 65537u, 131073u}) {
    std::string bytes(size, 'a');
    bytes.back() = 'z';
    std::ofstream(dir / "sized", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(read_file_if_present(dir / "sized").value(), bytes) << size;
  }
  // A /proc file says it has no size and still has text.
  const auto status = read_whole_file("/proc/self/status").value();
  EXPECT_TRUE(status.starts_with("Name:")) << status;
  EXPECT_TRUE(status.ends_with('\n'));
}

TEST(ReadFileTest, MissingFileIsNoneOrAnErrorNamingIt) {
  ScratchDir dir;
  EXPECT_EQ(read_file_if_present(dir / "missing").value(), std::nullopt);
  auto missing = read_whole_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, FileStep::Read);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  EXPECT_NE(missing.error().message.find((dir / "missing").string()), std::string::npos);
}

TEST(ReadFileTest, FolderAndUnreadableFileAreErrorsNotMissing) {
  ScratchDir dir;
  auto folder = read_file_if_present(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, std::errc::is_a_directory);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files of any mode";
  std::ofstream(dir / "locked") << "secret";
  ::chmod((dir / "locked").c_str(), 0);
  auto locked = read_file_if_present(dir / "locked");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code, std::errc::permission_denied);
}

TEST(ReadFileTest, AnOpenMadeToFailFailsOnceAndOnlyForItsPath) {
  ScratchDir dir;
  std::ofstream(dir / "a") << "kept";
  std::ofstream(dir / "b") << "other";
  testing::fail_next_open(dir / "x" / ".." / "a", EIO);
  EXPECT_EQ(read_whole_file(dir / "b").value(), "other");
  auto failed = read_file_if_present(dir / "a");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().step, FileStep::Read);
  EXPECT_EQ(failed.error().code, std::errc::io_error);
  EXPECT_NE(failed.error().message.find((dir / "a").string()), std::string::npos);
  EXPECT_EQ(read_whole_file(dir / "a").value(), "kept");
}

}  // namespace
}  // namespace zanvel::util
