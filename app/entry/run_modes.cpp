#include "app/entry/run_modes.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/context/context.h"
#include "app/selftest/run_mode.h"
#include "core/release/version.h"
#include "app/startup/desktop_mode.h"
#include "core/home/home.h"
#include "core/calendar/accounts.h"
#include "core/mcp/server.h"
#include "core/secrets/secret_store.h"
#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/atspi_helper/helper_process.h"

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

void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Saves a Google sign-in client into the shared secret store; no window.
int run_set_google_client(const std::vector<std::string>& args) {
  auto home = home::resolve_dir();
  if (!home) {
    write_stderr_line("set-google-client: failed to resolve ZANVEL_HOME: " + home.error().message());
    return 1;
  }
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  auto store = secrets::SecretStore::open(*home, secrets::StoreMode::Shared);
  const auto result = calendar::oauth::set_google_client(*store, rest);
  write_stdout(result.line);
  return result.saved ? 0 : 1;
}

}  // namespace

std::string_view help_text() {
  return "Usage: zanvel [ARGUMENTS...]\n"
         "\n"
         "  zanvel                 Start the desktop app: one instance per user, with its tray icon\n"
         "                         where the desktop has a tray. Starting it again hands the new\n"
         "                         command line to the running instance: zanvel: links go to it,\n"
         "                         and a start without links opens the chat.\n"
         "  zanvel -key value ...  Start the desktop app with these settings overridden for the run.\n"
         "  zanvel --mcp           Serve the assistant's memory and timeline to other AI tools over\n"
         "                         MCP on standard input and output.\n"
         "  zanvel --selftest NAME [ARGS...]\n"
         "                         Run one built-in self-test and print one result line (exit code\n"
         "                         0 pass, 1 fail, 2 no such test). ZANVEL_HOME must name a scratch\n"
         "                         folder.\n"
         "  zanvel --set-google-client FILE DOMAIN\n"
         "                         Save the Google sign-in client of a Workspace domain (or\n"
         "                         gmail.com) from the Desktop client file downloaded from Google\n"
         "                         Cloud, so that its calendars can be connected.\n"
         "  zanvel --help          Print this text.\n"
         "  zanvel --version       Print the version.\n"
         "\n"
         "The home folder is $ZANVEL_HOME, or Zanvel in $XDG_DATA_HOME (~/.local/share by default).\n";
}

RunMode decide_run_mode(const std::vector<std::string>& args) {
  if (args.size() > 1 && args[1] == "--mcp") return McpMode{};
  if (args.size() > 1 && args[1] == "--set-google-client") return SetGoogleClientMode{};
  if (args.size() == 2 && args[1] == "--help") return HelpMode{};
  if (args.size() == 2 && args[1] == "--version") return VersionMode{};
  if (args.size() == 2 && args[1] == platform::atspi_helper::kHelperSwitch) return AtspiHelperMode{};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--selftest") return SelftestMode{i - 1};
  }
  return DesktopMode{};
}

int run(const std::vector<std::string>& args) {
  RunMode mode = decide_run_mode(args);
  if (std::holds_alternative<AtspiHelperMode>(mode)) return platform::atspi_helper::run_helper_process();
  // The desktop ports' helper is this program, whatever path it was started by.
  platform::atspi_helper::HelperClient::use_program("/proc/self/exe");
  if (std::holds_alternative<McpMode>(mode)) return run_mcp_mode();
  if (std::holds_alternative<SetGoogleClientMode>(mode)) return run_set_google_client(args);
  if (std::holds_alternative<HelpMode>(mode)) {
    write_stdout(help_text());
    return 0;
  }
  if (std::holds_alternative<VersionMode>(mode)) {
    write_stdout(fmt::format("{} {}\n", context::kProductName, release::kVersionText));
    return 0;
  }
  if (auto* selftest = std::get_if<SelftestMode>(&mode)) {
    std::vector<std::string> after_program(args.begin() + 1, args.end());
    return selftest::run_mode(after_program, selftest->switch_index);
  }
  return run_desktop_mode(args);
}

}  // namespace zanvel::app
