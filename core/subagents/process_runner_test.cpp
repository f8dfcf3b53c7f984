#include "core/subagents/process_runner.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class ProcessRunnerTest : public runtime::testing::RuntimeFixture {
 protected:
  DeskOutput run(std::vector<std::string> args, DeskEnv env, std::chrono::nanoseconds limit) {
    auto out = runtime::testing::run_bounded(*runtime_, runner_.output("/bin/sh", std::move(args), std::move(env), limit));
    EXPECT_TRUE(out) << out.error();
    return out ? *out : DeskOutput{};
  }
  ProcessCommandRunner runner_;
  util::testing::ScratchDir scratch_;
};

TEST_F(ProcessRunnerTest, RunsWithTheEnvironmentAndDecodesOutput) {
  auto out = run({"-c", "printf '%s\\377' \"$ZANVEL_CHAT_HOME\"; echo err >&2; exit 3"}, {{"ZANVEL_CHAT_HOME", "/desk"}}, 10s);
  EXPECT_EQ(out.standard_output, "/desk\uFFFD");
  EXPECT_EQ(out.standard_error, "err\n");
  EXPECT_EQ(out.code, 3);
  EXPECT_FALSE(out.success);
}

TEST_F(ProcessRunnerTest, NothingOutlivesTheTimeLimit) {
  const auto pids = scratch_ / "pids";
  auto out = run({"-c", "sleep 30 & echo $! > '" + pids.string() + "'; sleep 30"}, {}, 300ms);
  EXPECT_EQ(out.standard_error, "Command timed out after 0 s.");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.standard_output, "");
  const pid_t grandchild = std::stoi(util::testing::file_text(pids));
  for (int i = 0; i < 200 && alive(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive(grandchild));
}

TEST_F(ProcessRunnerTest, SpawnedWindowIsItsOwnSessionAndIsReaped) {
  const auto marker = scratch_ / "session";
  ASSERT_TRUE(runner_.spawn("/bin/sh", {"-c", "ps -o sid= -p $$ > '" + marker.string() + "'; echo $$ >> '" +
                                                  marker.string() + "'"},
                            {}));
  for (int i = 0; i < 500 && util::testing::file_text(marker).find('\n') == util::testing::file_text(marker).rfind('\n');
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::istringstream lines(util::testing::file_text(marker));
  pid_t session = 0, pid = 0;
  lines >> session >> pid;
  EXPECT_EQ(session, pid) << "the window leads a session of its own";
  // Reaped: the pid no longer names even a zombie.
  for (int i = 0; i < 500 && alive(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE(runner_.spawn((scratch_ / "none").string(), {}, {}));
}

}  // namespace
}  // namespace zanvel::subagents
