#include "app/entry/run_modes.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/selftest/run_mode.h"
#include "app/startup/desktop_mode.h"
#include "core/home/home.h"
#include "core/mcp/server.h"

namespace zanvel::app {
namespace {

void write_stderr_line(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int run_mcp_mode() {
  auto home = home::resolve_dir();
  if (!home) {
    write_stderr_line("mcp: failed to resolve ZANVEL_HOME: " + home.error().message());
    return 1;
  }
  return mcp::server::run_stdio(*home);
}

}  // namespace

RunMode decide_run_mode(const std::vector<std::string>& args) {
  if (args.size() > 1 && args[1] == "--mcp") return McpMode{};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--selftest") return SelftestMode{i - 1};
  }
  return DesktopMode{};
}

int run(const std::vector<std::string>& args) {
  RunMode mode = decide_run_mode(args);
  if (std::holds_alternative<McpMode>(mode)) return run_mcp_mode();
  if (auto* selftest = std::get_if<SelftestMode>(&mode)) {
    std::vector<std::string> after_program(args.begin() + 1, args.end());
    return selftest::run_mode(after_program, selftest->switch_index);
  }
  return run_desktop_mode(args);
}

}  // namespace zanvel::app
