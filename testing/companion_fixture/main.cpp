// A stand-in for the companion app Zanvel Agents Chat: its command line answered from the scripted
// state of the sub-agent self-tests, kept in fixture-state.json under ZANVEL_CHAT_HOME (one
// command at a time under a lock file). Started with ELECTRON_RUN_AS_NODE=1 it is the command
// line (its first argument is the server entry and is skipped); without it, the app's window:
// the launch is recorded and the server counts as running. "hang": true makes a command never
// end (its pid in fixture-hang.pid); "fail": a text makes every command fail with that text.
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <nlohmann/json.hpp>

#include "core/subagents/selftest_mock.h"

namespace {

using Json = nlohmann::json;
using zanvel::subagents::selftest_mock::MockState;

std::string state_path(const std::string& home) { return home + "/fixture-state.json"; }

Json read_state(const std::string& home) {
  std::ifstream in(state_path(home));
  std::stringstream text;
  text << in.rdbuf();
  Json state = Json::parse(text.str(), nullptr, false);
  return state.is_object() ? state : Json::object();
}

void write_state(const std::string& home, const Json& state) {
  const std::string temporary = state_path(home) + ".tmp";
  std::ofstream(temporary) << state.dump();
  std::rename(temporary.c_str(), state_path(home).c_str());
}

void load(const Json& saved, MockState& state) {
  state.calls = saved.value("calls", std::vector<std::string>{});
  state.down = saved.value("down", false);
  state.added = saved.value("added", false);
  state.state = saved.value("state", std::string());
  state.picked_path = saved.value("picked_path", std::string());
  state.fail_project_list = saved.value("fail_project_list", false);
}

void store(const MockState& state, Json& saved) {
  saved["calls"] = state.calls;
  saved["down"] = state.down;
  saved["added"] = state.added;
  saved["state"] = state.state;
  saved["picked_path"] = state.picked_path;
  saved["fail_project_list"] = state.fail_project_list;
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("ZANVEL_CHAT_HOME");
  if (!home) {
    std::cerr << "ZANVEL_CHAT_HOME is not set\n";
    return 2;
  }
  const bool command_line = std::getenv("ELECTRON_RUN_AS_NODE") != nullptr;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (command_line && !args.empty()) args.erase(args.begin());

  // Like the app, the stand-in makes its own state folder on first use.
  std::error_code made;
  std::filesystem::create_directories(home, made);
  const int lock = ::open((std::string(home) + "/fixture-state.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 2;
  Json saved = read_state(home);
  MockState state;
  load(saved, state);
  if (!command_line) {
    args.insert(args.begin(), "launch");
    zanvel::subagents::selftest_mock::record_launch(state, args);
    store(state, saved);
    write_state(home, saved);
    return 0;
  }
  if (saved.value("hang", false)) {
    std::ofstream(std::string(home) + "/fixture-hang.pid") << ::getpid();
    ::flock(lock, LOCK_UN);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (saved.contains("fail") && saved["fail"].is_string()) {
    std::cerr << saved["fail"].get<std::string>() << '\n';
    return 1;
  }
  auto answer = zanvel::subagents::selftest_mock::answer_command(state, args);
  store(state, saved);
  write_state(home, saved);
  std::cout << answer.standard_output;
  std::cerr << answer.standard_error;
  return answer.code;
}
