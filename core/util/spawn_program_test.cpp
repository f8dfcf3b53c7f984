#include "core/util/spawn_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/util/child_process.h"
#include "core/util/file_mask.h"
#include "core/util/test_scratch.h"

namespace zanvel::util {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

int exit_code_of(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `script` with /bin/sh and gives what it wrote on its standard output.
std::string shell_output(const std::string& script) {
  auto child = ChildProcess::spawn("/bin/sh", {"-c", script}, {});
  EXPECT_TRUE(child) << (child ? "" : child.error());
  if (!child) return {};
  child->close_input();
  std::string output;
  while (auto line = child->read_line()) {
    if (!*line) break;
    output += **line + "\n";
  }
  EXPECT_EQ(child->wait(), 0);
  return output;
}

TEST(FileMask, TheProcessCreatesOwnerOnlyAndLaunchedProgramsGetTheUserMaskBack) {
  ScratchDir scratch;
  const mode_t before = ::umask(027);
  owner_only_file_mask();
  owner_only_file_mask();  // a second call keeps the mask the process started with
  EXPECT_EQ(user_file_mask(), mode_t{027});

  fs::create_directories(scratch / "home/memory/notes");
  std::ofstream(scratch / "home/memory/notes/a.md") << "x";
  for (const auto& entry : fs::recursive_directory_iterator(scratch / "home")) {
    const auto perms = entry.status().permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << entry.path();
  }

  EXPECT_EQ(shell_output("umask"), "0027\n");
  // The child's files follow the user's mask, not this process's.
  EXPECT_EQ(shell_output("touch '" + (scratch / "child.txt").string() + "' && stat -c %a '" +
                         (scratch / "child.txt").string() + "'"),
            "640\n");
  ::umask(before);
}

TEST(SpawnProgram, TheChildGetsItsDescriptorsFolderAndSignalsAsAsked) {
  ScratchDir scratch;
  const fs::path out = scratch / "out.txt";
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(out_fd, 0);
  ::signal(SIGUSR1, SIG_IGN);
  std::string script = "pwd; read line || echo no-input; grep SigIgn /proc/$$/status";
  std::vector<std::string> texts = {"/bin/sh", "-c", script};
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  SpawnSetup setup;
  setup.working_folder(scratch.path()).default_signal(SIGUSR1).null_to(0, O_RDONLY).dup_to(out_fd, 1);
  auto pid = spawn_program("/bin/sh", argv.data(), envp, setup);
  ::close(out_fd);
  ::signal(SIGUSR1, SIG_DFL);
  ASSERT_TRUE(pid);
  EXPECT_EQ(exit_code_of(*pid), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = fs::canonical(scratch.path()).string() + "\nno-input\nSigIgn:\t";
  ASSERT_TRUE(text.starts_with(head)) << text;
  const unsigned long ignored = std::stoul(text.substr(head.size()), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGUSR1 - 1)), 0u) << text;
}

TEST(SpawnProgram, FailuresComeBackAsTheErrorOfTheStepThatFailed) {
  ScratchDir scratch;
  std::string name = "true";
  char* argv[] = {name.data(), nullptr};
  char* envp[] = {nullptr};
  const struct {
    const char* what;
    std::expected<pid_t, int> result;
    int error;
  } cases[] = {
      {"no such program", spawn_program((scratch / "missing").string(), argv, envp), ENOENT},
      {"not executable", (std::ofstream(scratch / "plain") << "x", spawn_program((scratch / "plain").string(), argv, envp)),
       EACCES},
      {"no such folder", spawn_program("/bin/true", argv, envp, SpawnSetup().working_folder(scratch / "nowhere")), ENOENT},
      {"not in the path", spawn_program_in_path("zanvel-no-such-program", argv, envp), ENOENT},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error(), c.error) << c.what;
  }
  auto found = spawn_program_in_path("true", argv, envp);
  ASSERT_TRUE(found);
  EXPECT_EQ(exit_code_of(*found), 0);
}

// The child's signal mask is the caller's own (not the everything-blocked mask the start holds
// while the child shares this process's memory), or empty when asked.
TEST(SpawnProgram, TheChildGetsTheCallersSignalMaskOrNoneWhenAsked) {
  const struct {
    const char* what;
    bool clear;
    unsigned long blocked;
  } cases[] = {
      {"kept", false, 1ul << (SIGUSR2 - 1)},
      {"cleared", true, 0},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    const fs::path out = scratch / "out.txt";
    // grep itself: a shell would clear its mask on start.
    std::vector<std::string> texts = {"/bin/grep", "SigBlk", "/proc/self/status"};
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    std::expected<pid_t, int> pid = std::unexpected(0);
    // A thread of its own, so that the blocked signal stays out of the other tests.
    std::thread([&] {
      sigset_t usr2;
      sigemptyset(&usr2);
      sigaddset(&usr2, SIGUSR2);
      ::pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      SpawnSetup setup;
      setup.null_to(0, O_RDONLY).dup_to(out_fd, 1);
      if (c.clear) setup.clear_signal_mask();
      pid = spawn_program("/bin/grep", argv.data(), envp, setup);
      ::close(out_fd);
    }).join();
    ASSERT_TRUE(pid) << c.what;
    EXPECT_EQ(exit_code_of(*pid), 0) << c.what;
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(text.starts_with("SigBlk:\t")) << c.what << ": " << text;
    EXPECT_EQ(std::stoul(text.substr(8), nullptr, 16), c.blocked) << c.what << ": " << text;
  }
}

}  // namespace
}  // namespace zanvel::util
