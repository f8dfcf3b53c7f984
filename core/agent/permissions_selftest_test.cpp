#include "core/agent/permissions_selftest.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::selftest::permissions {
namespace {

TEST(PermissionsSelftest, ToolResponseShape) {
  EXPECT_EQ(tool_response('2', "look_at_screen").dump(),
            R"({"id":"2","name":"look_at_screen","response":{"status":"ok"}})");
}

TEST(PermissionsSelftest, PassesAndLeavesNoFileBehind) {
  util::testing::ScratchDir home;
  EXPECT_TRUE(run_checks(home.path()));
  EXPECT_FALSE(std::filesystem::exists(home.path() / kPrivateFileName));
}

TEST(PermissionsSelftest, FailsWhenThePrivateFileCannotBeWritten) {
  util::testing::ScratchDir scratch;
  std::ofstream(scratch.path() / "home") << "a file, not a folder";
  EXPECT_FALSE(run_checks(scratch.path() / "home"));
}

}  // namespace
}  // namespace zanvel::selftest::permissions
