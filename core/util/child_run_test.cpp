#include "core/util/child_run.h"

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::util {
namespace {

using namespace std::chrono_literals;

class ChildRunner : public runtime::testing::RuntimeFixture {
 protected:
  std::expected<ChildExit, ChildRunError> run(ChildRun child, std::chrono::nanoseconds limit = 10s) {
    auto outcome = runtime::testing::run_bounded(*runtime_, run_child(std::move(child), limit));
    EXPECT_TRUE(outcome) << outcome.error();
    if (!outcome) return std::unexpected(ChildRunError{ChildRunError::Kind::WaitFailed, {}});
    return std::move(*outcome);
  }

  static ChildRun shell(std::string script) { return ChildRun{.argv = {"/bin/sh", "-c", std::move(script)}}; }

  testing::ScratchDir scratch_;
};

TEST_F(ChildRunner, WritesTheInputOrGivesTheNullDevice) {
  auto piped = shell("cat; echo done >&2");
  piped.input = "typed text";
  const auto echoed = run(std::move(piped));
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->output, "typed text");
  EXPECT_EQ(echoed->error_output, "done\n");

  const auto nothing = run(shell("cat; echo \"$?\""));
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->output, "0\n") << "standard input is /dev/null, so cat ends at once";
}

TEST_F(ChildRunner, RunsInTheFolderWithOverridesOrAWholeEnvironment) {
  auto here = shell("pwd; echo \"$ZANVEL_RUN_TEST\"; test -n \"$PATH\" && echo path");
  here.working_folder = scratch_.path();
  here.environment_overrides = {"ZANVEL_RUN_TEST=over"};
  const auto launched = run(std::move(here));
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->output, std::filesystem::canonical(scratch_.path()).string() + "\nover\npath\n");

  const auto whole = run(ChildRun{.argv = {"/usr/bin/env"}, .whole_environment = std::vector<std::string>{"ONLY=this"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->output, "ONLY=this\n");
}

TEST_F(ChildRunner, CapsBothOutputsAndLooksNamesUpInThePath) {
  auto loud = ChildRun{.argv = {"sh", "-c", "head -c 5000 /dev/zero; head -c 7000 /dev/zero >&2; exit 4"}};
  loud.output_cap = 1000;
  const auto capped = run(std::move(loud));
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->code, 4);
  EXPECT_EQ(capped->output.size(), 1000U);
  EXPECT_EQ(capped->error_output.size(), 1000U);
}

TEST_F(ChildRunner, FailsToStartAMissingProgramAndTimesOutAHungOne) {
  const auto missing = run(ChildRun{.argv = {"/nonexistent/program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ChildRunError::Kind::StartFailed);
  EXPECT_FALSE(missing.error().detail.empty());
  EXPECT_EQ(missing.error().system_error, ENOENT);

  const auto hung = run(shell("sleep 30"), 200ms);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind, ChildRunError::Kind::TimedOut);
}

}  // namespace
}  // namespace zanvel::util
