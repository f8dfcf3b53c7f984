#include "core/chat/run_shell.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class RunProgram : public runtime::testing::RuntimeFixture {
 protected:
  Json shell(std::string command, std::chrono::milliseconds limit = kShellLimit) {
    ProgramRun run;
    run.argv = {"/bin/sh", "-c", std::move(command)};
    run.limit = limit;
    auto answer = runtime::testing::run_bounded(*runtime_, run_program(std::move(run)));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }

  // The pid written to `file`, once it is there.
  std::optional<int> pid_in(const std::filesystem::path& file) {
    std::optional<int> pid;
    runtime::testing::eventually([&] {
      std::ifstream in(file);
      int value = 0;
      if (in >> value) pid = value;
      return pid.has_value();
    });
    return pid;
  }

  // Gone, or a zombie nobody has reaped yet: either way it no longer runs.
  static bool not_running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
  }

  util::testing::ScratchDir scratch_;
};

TEST_F(RunProgram, CapturesBothOutputsAndTheExitCode) {
  EXPECT_EQ(shell("echo out; echo err >&2; exit 3"),
            Json({{"exit_code", 3}, {"stderr", "err\n"}, {"stdout", "out\n"}}));
  EXPECT_EQ(shell("kill -9 $$")["exit_code"], 128 + 9);
}

TEST_F(RunProgram, RepairsAndRedactsTheOutput) {
  const Json answer = shell(
      "printf 'key: -----BEGIN RSA PRIVATE KEY-----\\nMIIEpAIBAAKCAQEA\\n-----END RSA PRIVATE KEY-----\\n'; "
      "printf 'bad \\377 byte' >&2");
  EXPECT_EQ(answer["stdout"].get<std::string>().find("MIIEpAIBAAKCAQEA"), std::string::npos);
  EXPECT_NE(answer["stdout"].get<std::string>().find("[redacted]"), std::string::npos);
  EXPECT_EQ(answer["stderr"], "bad \xEF\xBF\xBD byte");
}

TEST_F(RunProgram, TheTimeLimitKillsTheWholeGroup) {
  const auto pidfile = scratch_.path() / "pid";
  const Json answer = shell("sleep 30 & echo $! > '" + pidfile.string() + "'; wait", 1s);
  EXPECT_EQ(answer, Json({{"error", "Shell command timed out after 1 seconds."}}));
  const auto pid = pid_in(pidfile);
  ASSERT_TRUE(pid);
  EXPECT_TRUE(runtime::testing::eventually([&] { return not_running(*pid); }));
}

TEST_F(RunProgram, AbandoningTheCallKillsTheWholeGroup) {
  const auto pidfile = scratch_.path() / "pid";
  ProgramRun run;
  run.argv = {"/bin/sh", "-c", "sleep 30 & echo $! > '" + pidfile.string() + "'; wait"};
  auto task = runtime::spawn(*runtime_, run_program(std::move(run)));
  const auto pid = pid_in(pidfile);
  ASSERT_TRUE(pid);
  task.abort();
  EXPECT_TRUE(runtime::testing::eventually([&] { return not_running(*pid); }));
}

TEST_F(RunProgram, AProgramThatCannotStartIsAFailure) {
  ProgramRun run;
  run.argv = {"/nonexistent/program"};
  auto answer = runtime::testing::run_bounded(*runtime_, run_program(std::move(run)));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->at("error").get<std::string>().starts_with("Shell command failed: ")) << answer->dump();
}

TEST(ShellApprovals, OneYesAllowsOneRunOfOneCommandInOneConversation) {
  ShellApprovals approvals;
  using V = ShellApprovals::Verdict;
  EXPECT_EQ(approvals.check("a", "ls"), V::AskFirst);
  approvals.note_user_turn("a");
  EXPECT_EQ(approvals.check("b", "ls"), V::AskFirst);
  EXPECT_EQ(approvals.check("a", "ls"), V::Run);
  EXPECT_EQ(approvals.check("a", "ls"), V::AskFirst);
  // Asking about another command replaces the pending one.
  approvals.note_user_turn("a");
  EXPECT_EQ(approvals.check("a", "rm -rf x"), V::AskFirst);
  EXPECT_EQ(approvals.check("a", "ls"), V::AskFirst);
  approvals.note_user_turn("a");
  EXPECT_EQ(approvals.check("a", "rm -rf x"), V::AskFirst);
}

}  // namespace
}  // namespace zanvel::chat
