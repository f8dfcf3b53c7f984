// Helpers of the window tests of the Linux ports: the desktop fixture program as a child process
// with its input log, a private Xvfb without window manager or compositor, and the two test
// monitors. Every wait is bounded. For tests only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.h"

extern char** environ;

namespace zanvel::platform::testing {

// Starts argv[0] with `extra_env` ("NAME=value") added; returns the pid or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& extra : extra_env) {
      replaced = replaced || entry.substr(0, entry.find('=')) == extra.substr(0, extra.find('='));
    }
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& extra : extra_env) env_strings.push_back(extra);
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
  return pid;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Runs a command to its end; its exit status.
inline int run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  pid_t pid = spawn(argv, extra_env);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits until `done(lines)` holds for the log's lines, at most `limit`.
template <class Predicate>
bool wait_for_log(const std::filesystem::path& file, Predicate done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done(read_lines(file))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done(read_lines(file));
}

// The fixture program with its windows; stopped with the value.
class DesktopFixture {
 public:
  DesktopFixture(std::vector<std::string> windows, bool grab_keyboard = false,
                 std::vector<std::string> extra_env = {}) {
    static int serial = 0;
    log_ = std::filesystem::path(std::getenv("ZANVEL_HOME")).parent_path() /
           ("fixture-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".log");
    std::ofstream(log_).flush();
    std::vector<std::string> argv = {ZANVEL_DESKTOP_FIXTURE, "--log", log_.string()};
    if (grab_keyboard) argv.push_back("--grab-keyboard");
    for (auto& w : windows) argv.push_back(std::move(w));
    pid_ = spawn(argv, extra_env);
    ready_ = pid_ > 0 && wait_for_log(log_, [](const auto& lines) {
      return !lines.empty() && lines.front() == "ready";
    });
    // The compositor paints the new windows on its next pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ~DesktopFixture() { stop(pid_); }
  DesktopFixture(const DesktopFixture&) = delete;
  DesktopFixture& operator=(const DesktopFixture&) = delete;

  bool ready() const { return ready_; }
  const std::filesystem::path& log() const { return log_; }
  // The log's event lines (after "ready").
  std::vector<std::string> events() const {
    auto lines = read_lines(log_);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A private Xvfb of 640 × 480 with no window manager and no compositor.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                  "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() { stop(pid_); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The test display split in two monitors, the right one primary; undone with the value.
class TwoMonitors {
 public:
  TwoMonitors() {
    ok_ = run({"xrandr", "--setmonitor", "LEFT-1", "960/254x1080/286+0+0", "screen"}) == 0 &&
          run({"xrandr", "--setmonitor", "*RIGHT-1", "960/254x1080/286+960+0", "none"}) == 0;
  }
  ~TwoMonitors() {
    run({"xrandr", "--delmonitor", "RIGHT-1"});
    run({"xrandr", "--delmonitor", "LEFT-1"});
  }
  TwoMonitors(const TwoMonitors&) = delete;
  TwoMonitors& operator=(const TwoMonitors&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace zanvel::platform::testing
