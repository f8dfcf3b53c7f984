// Process entry: the run mode is chosen from the command line before anything else starts.
// Runs on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace zanvel::app {

struct McpMode {};
struct SelftestMode {
  // Position of "--selftest" among the arguments after the program path.
  std::size_t switch_index = 0;
};
struct DesktopMode {};
using RunMode = std::variant<McpMode, SelftestMode, DesktopMode>;

// `args` is the whole command line, program path first. "--mcp" counts only as the first argument
// after the program path; "--selftest" anywhere after it. Both are compared case-sensitively.
RunMode decide_run_mode(const std::vector<std::string>& args);

// Runs the mode that the command line chooses and gives the process exit code.
int run(const std::vector<std::string>& args);

}  // namespace zanvel::app
