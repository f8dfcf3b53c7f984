#include "app/shell/web_memory_watch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <glib.h>

#include "core/log/log.h"

namespace zanvel::shell {
namespace {

std::string first_line_of(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::vector<std::string> task_ids_of_self() {
  std::vector<std::string> tasks;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return tasks;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') tasks.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return tasks;
}

// The command name and parent of `pid`, from /proc/PID/stat ("pid (name) state ppid ...").
struct ProcessIdentity {
  std::string name;
  pid_t parent = 0;
};

std::optional<ProcessIdentity> identity_of(pid_t pid) {
  const std::string stat = first_line_of(fmt::format("/proc/{}/stat", pid));
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  ProcessIdentity identity{stat.substr(open + 1, close - open - 1), 0};
  if (!(rest >> state >> identity.parent)) return std::nullopt;
  return identity;
}

std::optional<std::uint64_t> resident_bytes_of(pid_t pid) {
  static const auto page_size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return resident_bytes_of_statm(first_line_of(fmt::format("/proc/{}/statm", pid)), page_size);
}

gboolean on_look(gpointer data) {
  static_cast<WebMemoryWatch*>(data)->look();
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::optional<std::uint64_t> resident_bytes_of_statm(std::string_view line, std::uint64_t page_size) {
  // "size resident shared text lib data dt", in pages.
  const char* at = line.data();
  const char* end = line.data() + line.size();
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  auto read = std::from_chars(at, end, size);
  if (read.ec != std::errc{} || read.ptr == end || *read.ptr != ' ') return std::nullopt;
  read = std::from_chars(read.ptr + 1, end, resident);
  if (read.ec != std::errc{} || (read.ptr != end && *read.ptr != ' ')) return std::nullopt;
  return resident * page_size;
}

std::vector<pid_t> child_processes_named(std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& task : task_ids_of_self()) {
    std::istringstream children(first_line_of("/proc/self/task/" + task + "/children"));
    for (pid_t child = 0; children >> child;) {
      auto identity = identity_of(child);
      if (identity && identity->name == name) found.push_back(child);
    }
  }
  return found;
}

bool end_child_process(pid_t pid, std::string_view name) {
  // The process handle holds the process: once it is checked as our child of that name, the
  // signal cannot reach another process that took its number. (Plain system calls: the C
  // library's own wrappers of these two are not declared for C++ here.)
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) return false;
  const auto identity = identity_of(pid);
  const bool ours = identity && identity->parent == ::getpid() && identity->name == name;
  const bool sent = ours && ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
  ::close(handle);
  return sent;
}

std::vector<pid_t> children_over_limit(std::string_view name, std::uint64_t limit_bytes) {
  std::vector<pid_t> over;
  for (pid_t child : child_processes_named(name)) {
    auto resident = resident_bytes_of(child);
    if (resident && *resident > limit_bytes) over.push_back(child);
  }
  return over;
}

WebMemoryWatch::WebMemoryWatch(std::uint32_t limit_mib)
    : limit_bytes_(std::uint64_t{limit_mib} * 1024 * 1024),
      source_(g_timeout_add_seconds(kWebMemoryLookSeconds, on_look, this)) {}

WebMemoryWatch::~WebMemoryWatch() {
  if (source_ != 0) g_source_remove(source_);
}

int WebMemoryWatch::look() {
  int ended = 0;
  for (pid_t child : children_over_limit(kWebProcessName, limit_bytes_)) {
    if (!end_child_process(child, kWebProcessName)) continue;
    ++ended;
    log::write_line(fmt::format("shell: a web process took more than {} MiB; ending it",
                                limit_bytes_ / (1024 * 1024)));
  }
  return ended;
}

}  // namespace zanvel::shell
