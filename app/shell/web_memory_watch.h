// Holds each web process of this program under a memory limit: every kWebMemoryLookSeconds it
// reads the resident size of each child process that is a web process (/proc/PID/statm, a few
// counters the kernel keeps) and ends the ones past the limit; their views then load again.
// WebKit's own per-process limit reads the whole memory map at each look, which at rest cost
// about half a percent of a core for each web process. Main thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::shell {

inline constexpr unsigned kWebMemoryLookSeconds = 5;
// A web process's command name, as the kernel cuts it (15 characters).
inline constexpr std::string_view kWebProcessName = "WebKitWebProces";

// The resident size in bytes that a /proc/PID/statm line gives; none for a line that does not read.
std::optional<std::uint64_t> resident_bytes_of_statm(std::string_view line, std::uint64_t page_size);

// The child processes of this process whose command name is `name`.
std::vector<pid_t> child_processes_named(std::string_view name);

// Ends the child `pid` of this process, when it is still one and still named `name`; true when
// the signal went.
bool end_child_process(pid_t pid, std::string_view name);

// The children named `name` whose resident size is past `limit_bytes`.
std::vector<pid_t> children_over_limit(std::string_view name, std::uint64_t limit_bytes);

class WebMemoryWatch {
 public:
  explicit WebMemoryWatch(std::uint32_t limit_mib);
  WebMemoryWatch(const WebMemoryWatch&) = delete;
  WebMemoryWatch& operator=(const WebMemoryWatch&) = delete;
  ~WebMemoryWatch();

  // Looks now: ends every web process past the limit. Returns how many were ended.
  int look();

 private:
  std::uint64_t limit_bytes_;
  unsigned source_ = 0;
};

}  // namespace zanvel::shell
