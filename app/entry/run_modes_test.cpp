#include "app/entry/run_modes.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/selftest/run_mode.h"
#include "core/release/version.h"
#include "core/util/test_scratch.h"
#include "build_paths.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;

struct ModeCase {
  std::vector<std::string> args;
  const char* expected;  // "mcp", "desktop" or "selftest@N"
};

std::string describe(const RunMode& mode) {
  if (std::holds_alternative<McpMode>(mode)) return "mcp";
  if (std::holds_alternative<HelpMode>(mode)) return "help";
  if (std::holds_alternative<VersionMode>(mode)) return "version";
  if (std::holds_alternative<SetGoogleClientMode>(mode)) return "set-google-client";
  if (std::holds_alternative<AtspiHelperMode>(mode)) return "atspi-helper";
  if (auto* s = std::get_if<SelftestMode>(&mode)) return "selftest@" + std::to_string(s->switch_index);
  return "desktop";
}

TEST(RunModeTest, CommandLineChoosesTheMode) {
  const ModeCase cases[] = {
      {{"zanvel"}, "desktop"},
      {{"zanvel", "--mcp"}, "mcp"},
      {{"zanvel", "--mcp", "--selftest", "x"}, "mcp"},
      {{"zanvel", "x", "--mcp"}, "desktop"},
      {{"zanvel", "--MCP"}, "desktop"},
      {{"zanvel", "--SELFTEST", "doctor"}, "desktop"},
      {{"zanvel", "--selftest", "doctor"}, "selftest@0"},
      {{"zanvel", "a", "b", "--selftest", "doctor", "c"}, "selftest@2"},
      {{"zanvel", "--selftest"}, "selftest@0"},
      {{"zanvel", "--help"}, "help"},
      {{"zanvel", "--version"}, "version"},
      {{"zanvel", "--HELP"}, "desktop"},
      {{"zanvel", "--help", "zanvel://auth?code=x"}, "desktop"},
      {{"zanvel", "-voice", "--version"}, "desktop"},
      {{"zanvel", "--version", "--selftest", "doctor"}, "selftest@1"},
      {{"zanvel", "--mcp", "--help"}, "mcp"},
      {{"zanvel", "--set-google-client", "c.json", "x.com"}, "set-google-client"},
      {{"zanvel", "--set-google-client", "--selftest", "x"}, "set-google-client"},
      {{"zanvel", "x", "--set-google-client"}, "desktop"},
      {{"zanvel", "--atspi-helper"}, "atspi-helper"},
      {{"zanvel", "--atspi-helper", "x"}, "desktop"},
      {{"zanvel", "-voice", "--atspi-helper"}, "desktop"},
      {{"zanvel", "--ATSPI-HELPER"}, "desktop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(decide_run_mode(c.args)), c.expected) << c.args.back();
  }
}

TEST(RunModeTest, SelftestArgumentsKeepEverythingButTheSwitchAndTheName) {
  auto split = selftest::split_selftest_args({"a", "b", "--selftest", "doctor", "c"}, 2);
  EXPECT_EQ(split.name, "doctor");
  EXPECT_EQ(split.args, (std::vector<std::string>{"a", "b", "c"}));

  auto last = selftest::split_selftest_args({"-voice", "Puck", "--selftest"}, 2);
  EXPECT_EQ(last.name, "");
  EXPECT_EQ(last.args, (std::vector<std::string>{"-voice", "Puck"}));
}

// Runs the built program with a shell-prepared environment and captures both streams.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) { return util::testing::file_text(path); }

ProgramRun run_program(const std::string& env_prefix, const std::string& arguments) {
  const util::testing::ScratchDir scratch_dir;
  const fs::path& scratch = scratch_dir.path();
  std::string command = env_prefix + " " + ZANVEL_BINARY + " " + arguments + " >" +
                        (scratch / "out").string() + " 2>" + (scratch / "err").string();
  int status = std::system(command.c_str());
  ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(scratch / "out"),
                 read_file(scratch / "err")};
  return run;
}

std::string registered_names_joined() {
  std::string names = ZANVEL_SELFTEST_NAMES;
  std::string joined;
  std::stringstream list(names);
  for (std::string name; std::getline(list, name, ',');) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

TEST(RunModeProgramTest, UnknownSelftestListsTheKnownNamesAndExitsTwo) {
  // The name lookup comes before the scratch-home check, so no ZANVEL_HOME is needed.
  ProgramRun run = run_program("env -u ZANVEL_HOME", "--selftest no-such-test");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "Unknown selftest 'no-such-test'. Known: " + registered_names_joined() + "\n");
}

TEST(RunModeProgramTest, SelftestAsLastArgumentLooksUpTheEmptyName) {
  ProgramRun run = run_program("env -u ZANVEL_HOME", "-voice Puck --selftest");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out.rfind("Unknown selftest ''. Known: ", 0), 0u) << run.out;
}

TEST(RunModeProgramTest, McpFailsWithCodeOneWhenTheHomeCannotBeCreated) {
  const util::testing::ScratchDir scratch;
  const fs::path blocker = scratch.write("blocker", "a file in the way");
  ProgramRun run = run_program("env ZANVEL_HOME=" + blocker.string(), "--mcp");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("mcp: failed to resolve ZANVEL_HOME: I/O error at " + blocker.string() + ": ", 0), 0u)
      << run.err;
  EXPECT_EQ(run.out, "");
}

// The help and version runs print and end without starting anything: the home named here is never
// made, and nothing reaches the display or the instance socket.
TEST(RunModeProgramTest, HelpAndVersionPrintAndStartNothing) {
  struct Case {
    const char* argument;
    std::string expected_out;
  };
  const Case cases[] = {{"--help", std::string(help_text())},
                        {"--version", std::string("Zanvel ") + std::string(release::kVersionText) + "\n"}};
  for (const Case& c : cases) {
    const util::testing::ScratchDir scratch;
    const fs::path home = scratch.path() / "home";
    ProgramRun run = run_program("env -u DISPLAY ZANVEL_HOME=" + home.string(), c.argument);
    EXPECT_EQ(run.exit_code, 0) << c.argument;
    EXPECT_EQ(run.out, c.expected_out) << c.argument;
    EXPECT_EQ(run.err, "") << c.argument;
    EXPECT_FALSE(fs::exists(home)) << c.argument;
  }
  EXPECT_NE(help_text().find("--selftest NAME"), std::string_view::npos);
  EXPECT_NE(help_text().find("--mcp"), std::string_view::npos);
}

// The client import prints one line and exits 0 only when it saved; with no Secret Service on
// the bus the store is the home folder's file.
TEST(RunModeProgramTest, SetGoogleClientSavesIntoTheSharedStoreAndExitsOneOnARefusal) {
  const util::testing::ScratchDir scratch;
  const fs::path home = scratch.path() / "home";
  const fs::path client = scratch.write("client.json", R"({"installed":{"client_id":"cid","client_secret":"cs"}})");
  const std::string env = "env DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch.path() / "no-bus").string() +
                          " ZANVEL_HOME=" + home.string();
  ProgramRun saved = run_program(env, "--set-google-client " + client.string() + " Corp.Example.com");
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.out, "Saved the Google client for corp.example.com.\n");
  const std::string item = read_file(home / "zanvel-secrets.json");
  EXPECT_NE(item.find(R"("google-client-id:corp.example.com":"cid")"), std::string::npos) << item;
  EXPECT_NE(item.find(R"("google-client-domains":"corp.example.com")"), std::string::npos) << item;

  ProgramRun refused = run_program(env, "--set-google-client " + client.string());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.out.starts_with("Give the Desktop client file from Google Cloud")) << refused.out;
}

}  // namespace
}  // namespace zanvel::app
