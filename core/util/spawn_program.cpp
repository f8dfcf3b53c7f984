#include "core/util/spawn_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/util/file_mask.h"
#include "core/util/find_in_path.h"
#include "core/util/unique_fd.h"

namespace zanvel::util {
namespace {

bool place(int from, int target, int flags) {
  if (from < 0) {
    const int opened = ::open("/dev/null", flags);
    if (opened < 0) return false;
    if (opened == target) return true;
    const bool moved = ::dup2(opened, target) == target;
    ::close(opened);
    return moved;
  }
  if (from == target) {
    const int fd_flags = ::fcntl(target, F_GETFD);
    return fd_flags >= 0 && ::fcntl(target, F_SETFD, fd_flags & ~FD_CLOEXEC) == 0;
  }
  return ::dup2(from, target) == target;
}

// Hands errno to the parent through `report` and ends the child.
[[noreturn]] void fail_child(int report) {
  const int error = errno;
  [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child shares this process's memory until its exec, so no handler of this process may run
// in it: every signal with a handler goes back to its default (ignored ones stay ignored, as
// across an exec), then the ones asked for.
bool reset_signal_actions(const SpawnSetup& setup) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;  // reserved by the C library
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &fallback, nullptr);
  }
  for (const int signal : setup.default_signals()) {
    if (::sigaction(signal, &fallback, nullptr) != 0) return false;
  }
  return true;
}

// What the child needs, prepared by the parent before the vfork.
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  const SpawnSetup* setup;
  const char* folder;
  std::optional<mode_t> mask;
  sigset_t parent_mask;
  int report;
};

// Runs in the child, in this process's memory with every signal blocked: async-signal-safe calls
// only. Never returns.
[[noreturn]] void become(const ChildStart& start) {
  const SpawnSetup& setup = *start.setup;
  auto fail = [&start] { fail_child(start.report); };
  if (!reset_signal_actions(setup)) fail();
  sigset_t mask = start.parent_mask;
  if (setup.clears_signal_mask()) sigemptyset(&mask);
  if (::sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) fail();
  if (setup.has_own_process_group() && ::setpgid(0, 0) != 0) fail();
  if (setup.has_own_session() && ::setsid() < 0) fail();
  if (start.folder != nullptr && ::chdir(start.folder) != 0) fail();
  for (const auto& step : setup.steps()) {
    if (!place(step.from, step.target, step.flags)) fail();
  }
  if (start.mask) ::umask(*start.mask);
  ::execve(start.program, start.argv, start.envp);
  fail_child(start.report);
}

// A child that shares this process's memory and holds the calling thread until it has executed
// the program or ended, as posix_spawn does: no copy of this process's page tables, which a fork
// of a large process spends most of its time on. Signals stay blocked until the child has put
// its own actions in place.
std::expected<pid_t, int> start_child(ChildStart& start) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &start.parent_mask);
  const pid_t pid = ::vfork();
  if (pid == 0) become(start);
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &start.parent_mask, nullptr);
  if (pid < 0) return std::unexpected(error);
  return pid;
}

}  // namespace

SpawnSetup& SpawnSetup::dup_to(int from, int target) {
  steps_.push_back({from, target, 0});
  return *this;
}

SpawnSetup& SpawnSetup::null_to(int target, int flags) {
  steps_.push_back({-1, target, flags});
  return *this;
}

SpawnSetup& SpawnSetup::default_signal(int signal) {
  default_signals_.push_back(signal);
  return *this;
}

SpawnSetup& SpawnSetup::clear_signal_mask() {
  clear_mask_ = true;
  return *this;
}

SpawnSetup& SpawnSetup::own_process_group() {
  own_group_ = true;
  return *this;
}

SpawnSetup& SpawnSetup::own_session() {
  own_session_ = true;
  return *this;
}

SpawnSetup& SpawnSetup::working_folder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  return *this;
}

std::expected<pid_t, int> spawn_program(const std::string& program, char* const argv[], char* const envp[],
                                        const SpawnSetup& setup) {
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd report_read(report_pipe[0]);
  UniqueFd report_write(report_pipe[1]);
  const std::string folder = setup.folder() ? setup.folder()->string() : std::string();
  ChildStart start{program.c_str(), argv, envp, &setup, setup.folder() ? folder.c_str() : nullptr, user_file_mask(), {},
                   report_write.get()};
  const auto pid = start_child(start);
  if (!pid) return std::unexpected(pid.error());
  report_write = UniqueFd();
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return *pid;
  while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(child_error);
}

std::expected<pid_t, int> spawn_program_in_path(const std::string& name, char* const argv[], char* const envp[],
                                                const SpawnSetup& setup) {
  if (name.find('/') != std::string::npos) return spawn_program(name, argv, envp, setup);
  const char* path = std::getenv("PATH");
  auto found = find_in_path(name, path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  if (!found) return std::unexpected(ENOENT);
  return spawn_program(found->string(), argv, envp, setup);
}

}  // namespace zanvel::util
