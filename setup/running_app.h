// Finding and closing the user's running copies of the installed program: processes of the same
// user whose executable is that file (also once replaced), never this process. Each found copy is
// held by a pidfd, so a signal never reaches a process that took over its id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <vector>

#include "setup/setup_error.h"

namespace zanvel::installer {

class RunningCopy {
 public:
  RunningCopy(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  RunningCopy(RunningCopy&& other) noexcept : pid_(other.pid_), pidfd_(other.pidfd_) { other.pidfd_ = -1; }
  RunningCopy& operator=(RunningCopy&&) = delete;
  RunningCopy(const RunningCopy&) = delete;
  ~RunningCopy();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }

 private:
  pid_t pid_;
  int pidfd_;
};

struct CloseTimings {
  std::chrono::milliseconds grace{3000};
  std::chrono::milliseconds check{120};
  std::chrono::milliseconds kill_wait{3000};
};

std::expected<std::vector<RunningCopy>, SetupError> find_running_app(const std::filesystem::path& program);

// SIGTERM to every copy, the grace period, then SIGKILL to what still runs. True when a copy was
// found at the start; a copy gone before its signal counts as closed.
std::expected<bool, SetupError> close_running_app(const std::filesystem::path& program, const CloseTimings& timings = {});

}  // namespace zanvel::installer
