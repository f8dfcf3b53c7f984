#include "app/startup/child_reaper.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/util/unique_fd.h"

namespace zanvel::app {
namespace {

using Clock = std::chrono::steady_clock;

// Called through syscall: this C library declares the two without C linkage for C++.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void kill_by_pidfd(int fd) { (void)::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0); }

// The name and parent of process `pid` from its stat line: "pid (name) state ppid ...".
std::optional<std::pair<std::string, pid_t>> name_and_parent(const std::filesystem::path& stat) {
  std::ifstream in(stat);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 4 >= line.size()) {
    return std::nullopt;
  }
  // After ") " come the state letter and a space, then the parent's id.
  const char* first = line.data() + close + 4;
  pid_t parent = 0;
  if (std::from_chars(first, line.data() + line.size(), parent).ec != std::errc{}) return std::nullopt;
  return std::pair{line.substr(open + 1, close - open - 1), parent};
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits on the processes' descriptors together until all have ended or `deadline` passes.
void wait_all(std::vector<util::UniqueFd>& fds, Clock::time_point deadline) {
  std::vector<pollfd> waits;
  for (const auto& fd : fds) waits.push_back({fd.get(), POLLIN, 0});
  while (!waits.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    std::erase_if(waits, [](const pollfd& wait) { return wait.revents != 0; });
  }
}

}  // namespace

std::vector<ChildProcess> child_processes() {
  std::vector<ChildProcess> out;
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} || pid <= 0) continue;
    const auto stat = name_and_parent(entry.path() / "stat");
    if (stat && stat->second == self) out.push_back({pid, stat->first});
  }
  return out;
}

bool is_web_view_process(const ChildProcess& child) { return child.name.starts_with("WebKit"); }

void reap_children_for_restart(std::chrono::milliseconds grace) {
  std::vector<pid_t> web;
  std::vector<util::UniqueFd> fds;
  for (const ChildProcess& child : child_processes()) {
    if (is_web_view_process(child)) {
      util::UniqueFd fd(open_pidfd(child.pid));
      if (!fd.valid()) continue;
      web.push_back(child.pid);
      fds.push_back(std::move(fd));
    } else if (has_ended(child.pid)) {
      reap(child.pid);
    }
  }
  wait_all(fds, Clock::now() + grace);
  for (std::size_t i = 0; i < web.size(); ++i) {
    if (!has_ended(web[i])) kill_by_pidfd(fds[i].get());
    reap(web[i]);
  }
}

}  // namespace zanvel::app
