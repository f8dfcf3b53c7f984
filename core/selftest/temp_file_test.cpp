// Self-test file fixtures written and removed on the blocking pool.
#include "core/selftest/temp_file.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest {
namespace {

namespace fs = std::filesystem;

class SelftestTempFileTest : public runtime::testing::RuntimeFixture {
 protected:
  FileResult write(const fs::path& path, std::string contents) {
    return run(write_temp_file(*runtime_, path, std::move(contents)));
  }
  FileResult remove(const fs::path& path) { return run(remove_temp_file(*runtime_, path)); }

  FileResult run(boost::asio::awaitable<FileResult> work) {
    auto result = runtime::testing::run_bounded(*runtime_, std::move(work));
    if (!result) return std::unexpected(util::IoError{util::FileStep::Write, {}, result.error()});
    return *result;
  }

  util::testing::ScratchDir scratch_;
};

TEST_F(SelftestTempFileTest, WritesReplacesAndRemovesTheFile) {
  const fs::path file = scratch_ / "fixtures" / "transcript.jsonl";
  ASSERT_TRUE(write(file, "first\n")) << "folder made on the way";
  EXPECT_EQ(util::testing::file_text(file), "first\n");
  ASSERT_TRUE(write(file, std::string("second\0line", 11)));
  EXPECT_EQ(util::testing::file_text(file), std::string("second\0line", 11));
  EXPECT_EQ(util::testing::names_in(file.parent_path()), (std::set<std::string>{"transcript.jsonl"}))
      << "no temporary file left beside it";

  ASSERT_TRUE(remove(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
}

TEST_F(SelftestTempFileTest, FailuresComeBackAsErrorsNamingThePath) {
  const fs::path regular = scratch_.write("plain", "kept");
  struct FailureCase {
    const char* what;
    std::function<FileResult()> attempt;
    util::FileStep step;
    std::errc code;
  };
  const FailureCase cases[] = {
      {"write below a regular file", [&] { return write(regular / "child", "x"); }, util::FileStep::CreateFolder,
       std::errc::not_a_directory},
      {"remove a missing file", [&] { return remove(scratch_ / "missing"); }, util::FileStep::Write,
       std::errc::no_such_file_or_directory},
      {"remove a folder", [&] { return remove(scratch_.folder("a-folder")); }, util::FileStep::Write,
       std::errc::is_a_directory},
      {"remove below a regular file", [&] { return remove(regular / "child"); }, util::FileStep::Write,
       std::errc::not_a_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileResult result = c.attempt();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, c.step);
    EXPECT_EQ(result.error().code, std::make_error_code(c.code)) << result.error().message;
    EXPECT_NE(result.error().message.find(scratch_.path().string()), std::string::npos) << result.error().message;
  }
  EXPECT_EQ(util::testing::file_text(regular), "kept");
  EXPECT_TRUE(fs::is_directory(scratch_ / "a-folder"));
}

TEST_F(SelftestTempFileTest, AThrowingJobComesBackAsAnError) {
  const fs::path path = scratch_ / "thrown";
  auto job = []() -> FileResult { throw std::runtime_error("disk gone"); };
  FileResult result = run(run_file_job(*runtime_, job, util::FileStep::Write, path));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().step, util::FileStep::Write);
  EXPECT_EQ(result.error().code, std::make_error_code(std::errc::io_error));
  EXPECT_EQ(result.error().message, "disk gone at path \"" + path.string() + "\"");
}

}  // namespace
}  // namespace zanvel::selftest
