// Test support: runs the git program on a memory folder and returns what it printed, so that
// tests read the repository back the way any git tool would. For tests only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zanvel::memory::testing {

// Standard output of `git -C folder <args>` with standard error folded in, and its exit code.
struct GitRun {
  std::string output;
  int status = -1;
};

inline GitRun git(const std::filesystem::path& folder, const std::string& args) {
  const std::string command = "git -C '" + folder.string() + "' " + args + " 2>&1";
  GitRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
  run.status = ::pclose(pipe);
  return run;
}

}  // namespace zanvel::memory::testing
