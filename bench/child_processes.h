// The processes whose parent is a given process, read from /proc: what the idle benchmarks measure
// beside the program itself (its web processes).
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace zanvel::bench {

struct ChildProcess {
  int pid = 0;
  std::string name;  // the kernel's command name, at most 15 characters
};

inline std::vector<ChildProcess> child_processes(int parent) {
  std::vector<ChildProcess> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) found.push_back({pid, line.substr(open + 1, close - open - 1)});
  }
  ::closedir(proc);
  return found;
}

}  // namespace zanvel::bench
