#include "core/issue/selftest.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::issue::selftest {
namespace {

class IssueSelftest : public runtime::testing::RuntimeFixture {
 protected:
  // The verdict and what the run wrote to standard error.
  std::pair<bool, std::string> run() {
    ::testing::internal::CaptureStderr();
    auto passed = runtime::testing::run_bounded(*runtime_, issue_selftest_entry({home_.path(), {}, nullptr, runtime_.get()}));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(passed) << passed.error();
    return {passed && *passed, std::move(err)};
  }
  util::testing::ScratchDir home_;
};

TEST_F(IssueSelftest, PassesWithoutAFailureLine) {
  const auto [passed, err] = run();
  EXPECT_TRUE(passed);
  EXPECT_EQ(err.find("issue: check failed"), std::string::npos) << err;
}

TEST_F(IssueSelftest, AFailedCheckNamesItselfOnStandardError) {
  std::filesystem::create_directory(home_.path() / "issue-selftest.log");
  const auto [passed, err] = run();
  EXPECT_FALSE(passed);
  EXPECT_EQ(err, "issue: check failed: fixture log is written\n");
}

}  // namespace
}  // namespace zanvel::issue::selftest
