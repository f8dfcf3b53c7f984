// Process entry: the run mode is chosen from the command line before anything else starts.
// Runs on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zanvel::app {

struct McpMode {};
struct SelftestMode {
  // Position of "--selftest" among the arguments after the program path.
  std::size_t switch_index = 0;
};
struct DesktopMode {};
struct HelpMode {};
struct VersionMode {};
struct SetGoogleClientMode {};
// The desktop ports' accessibility helper, started by the app itself; never shown in the help.
struct AtspiHelperMode {};
using RunMode =
    std::variant<McpMode, SelftestMode, DesktopMode, HelpMode, VersionMode, SetGoogleClientMode, AtspiHelperMode>;

// `args` is the whole command line, program path first. "--mcp" counts only as the first argument
// after the program path; "--selftest" anywhere after it. "--help" and "--version" count only as
// the one argument after the program path; "--set-google-client" only as the first argument
// after it; "--atspi-helper" only as the one argument after the program path. All are compared
// case-sensitively.
RunMode decide_run_mode(const std::vector<std::string>& args);

// The text that "--help" prints: the run modes, one paragraph each.
std::string_view help_text();

// Runs the mode that the command line chooses and gives the process exit code.
int run(const std::vector<std::string>& args);

}  // namespace zanvel::app
