#include "setup/running_app.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int send_signal(int pidfd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

std::string program_text(const fs::path& program) {
  std::error_code error;
  const fs::path canonical = fs::canonical(program, error);
  return (error ? program.lexically_normal() : canonical).string();
}

bool runs_program(pid_t pid, const std::string& program) {
  std::error_code error;
  const fs::path exe = fs::read_symlink(fmt::format("/proc/{}/exe", pid), error);
  if (error) return false;
  const std::string text = exe.string();
  return text == program || text == program + " (deleted)";
}

bool same_user(pid_t pid) {
  struct stat info {};
  return ::stat(fmt::format("/proc/{}", pid).c_str(), &info) == 0 && info.st_uid == ::getuid();
}

std::optional<pid_t> process_id(const std::string& name) {
  if (name.empty() || name.size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Waits until one of `copies` ends or `timeout` passes.
void wait_for_any_exit(const std::vector<RunningCopy>& copies, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (const RunningCopy& copy : copies) fds.push_back({copy.pidfd(), POLLIN, 0});
  while (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
  }
}

void signal_all(const std::vector<RunningCopy>& copies) {
  for (const RunningCopy& copy : copies) {
    if (send_signal(copy.pidfd(), SIGTERM) != 0 && errno != ESRCH) {
      std::fprintf(stderr, "SIGTERM %d: %s\n", copy.pid(), errno_text(errno).c_str());
    }
  }
}

}  // namespace

RunningCopy::~RunningCopy() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::expected<std::vector<RunningCopy>, SetupError> find_running_app(const fs::path& program) {
  const std::string wanted = program_text(program);
  std::error_code error;
  fs::directory_iterator entries("/proc", error);
  if (error) return std::unexpected(SetupError::close_app(os_error_text(error)));
  const pid_t self = ::getpid();
  std::vector<RunningCopy> copies;
  for (const fs::directory_entry& entry : entries) {
    const auto pid = process_id(entry.path().filename().string());
    if (!pid || *pid == self || !same_user(*pid) || !runs_program(*pid, wanted)) continue;
    const int pidfd = open_pidfd(*pid);
    if (pidfd < 0) continue;  // gone already
    RunningCopy copy(*pid, pidfd);
    // The id may have passed to another process between the look and the open.
    if (runs_program(*pid, wanted)) copies.push_back(std::move(copy));
  }
  return copies;
}

std::expected<bool, SetupError> close_running_app(const fs::path& program, const CloseTimings& timings) {
  auto copies = find_running_app(program);
  if (!copies) return std::unexpected(copies.error());
  if (copies->empty()) return false;
  signal_all(*copies);
  const auto start = Clock::now();
  while (Clock::now() - start < timings.grace) {
    auto still = find_running_app(program);
    if (!still) return std::unexpected(still.error());
    if (still->empty()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timings.grace - (Clock::now() - start));
    wait_for_any_exit(*still, std::max(std::chrono::milliseconds(1), std::min(timings.check, left)));
  }
  auto last = find_running_app(program);
  if (!last) return std::unexpected(last.error());
  for (const RunningCopy& copy : *last) {
    if (send_signal(copy.pidfd(), SIGKILL) != 0) {
      if (errno == ESRCH) continue;
      return std::unexpected(SetupError::close_app(errno_text(errno)));
    }
    std::vector<pollfd> one{{copy.pidfd(), POLLIN, 0}};
    while (::poll(one.data(), 1, static_cast<int>(timings.kill_wait.count())) < 0 && errno == EINTR) {
    }
  }
  return true;
}

}  // namespace zanvel::installer
