// A hand-off to the companion app stand-in (a real child per command, zero watch intervals) until
// the first running-agents row shows the agent's output, beside the same three command lines run
// bare (posix_spawn and a pipe read each) and two bare atomic writes of the job file, in
// alternating rounds in one process. The hand-off's clock stops when the registry's observer is
// handed that row; the round's clean-up (the job's removal and the watcher's end) is not timed.
// Every round's row must show the stand-in's output exactly. Goal: the hand-off at most 1.5x the
// bare work.
// Usage: subagent_job [ROUNDS] (default 15). Exits 1 when a goal is missed, 2 when a row showed
// other output or none.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/verdict.h"
#include "core/runtime/runtime.h"
#include "core/subagents/handoff.h"
#include "core/subagents/job_codec.h"
#include "core/subagents/registry.h"
#include "core/subagents/watch.h"
#include "core/util/atomic_write.h"
#include "core/util/child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zanvel;

// The last message of the stand-in's running thread, as the row shows it.
constexpr std::string_view kFixtureOutput = "Profiling the scroll view";

fs::path fixture_program() { return util::current_exe()->parent_path().parent_path() / "app" / "zanvel-companion-fixture"; }

void write_state(const fs::path& desk_home, const std::string& project) {
  std::ofstream(desk_home / "fixture-state.json")
      << R"({"state":"running_output","added":true,"picked_path":")" + project + R"("})";
}

using Clock = std::chrono::steady_clock;

// The island's side of the registry: wakes the bench when the first running row shows output.
class FirstRowWatch : public subagents::Observer {
 public:
  std::string describe() const override { return "bench"; }
  void heads_changed(std::vector<agent_bridge::HeadSnapshot>, std::vector<agent_bridge::RunningAgentJob> running) override {
    if (running.empty() || running[0].latest_output.empty()) return;
    std::lock_guard lock(mutex_);
    if (!shown_) shown_ = running[0].latest_output;
    changed_.notify_all();
  }
  void notice(std::string) override {}

  // The first output shown, or empty when none came by `deadline`.
  std::string wait(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return shown_.has_value(); });
    return shown_.value_or("");
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> shown_;
};

// As bench::alternating_rounds, but each contender reports its own time in milliseconds, so that
// a round's clean-up stays out of it.
std::vector<std::vector<double>> alternating_timed_rounds(int rounds, const std::vector<std::function<double()>>& contenders) {
  std::vector<std::vector<double>> times(contenders.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      const std::size_t index = (k + static_cast<std::size_t>(round)) % contenders.size();
      times[index].push_back(contenders[index]());
    }
  }
  return times;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::string run_bare(const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const fs::path home = fs::temp_directory_path() / ("zanvel-subagent-bench-" + std::to_string(::getpid()));
  const fs::path desk_home = home / ".zanvel-agents";
  const fs::path project = home / "project";
  fs::create_directories(desk_home);
  fs::create_directories(project);
  fs::create_directories(home / ".local/lib/zanvel-agents/resources");
  fs::create_symlink(fixture_program(), home / ".local/lib/zanvel-agents/zanvel-chat");
  std::ofstream(home / ".local/lib/zanvel-agents/resources/server.asar") << "archive";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("ZANVEL_VEK_BIN", fixture_program().c_str(), 1);
  auto created = runtime::Runtime::create({.workers = 2, .blocking_threads = 2});
  if (!created) return 2;
  runtime::Runtime& runtime = **created;
  volatile std::size_t sink = 0;
  // What each hand-off round's first output row showed when it was not the fixture's output.
  std::vector<std::string> wrong_rows;

  auto hand_off_round = [&] {
    const auto start = Clock::now();
    write_state(desk_home, project.string());
    auto registry = subagents::jobs::store_at(home, nullptr, runtime);
    auto watch = std::make_shared<FirstRowWatch>();
    registry->set_observer(watch);
    registry->zero_intervals();
    subagents::handoff::HandOffArgs args;
    args.goal = "Make the scroll fast";
    args.folder = project.string();
    runtime.block_on(subagents::handoff::hand_off(args, registry));
    const std::string shown = watch->wait(Clock::now() + std::chrono::seconds(30));
    const double elapsed = ms_since(start);
    if (shown != kFixtureOutput) wrong_rows.push_back(shown);
    for (const auto& job : subagents::jobs::snapshot(*registry)) subagents::jobs::remove(*registry, job.id);
    runtime.block_on(subagents::watch::wait_all(*registry));
    return elapsed;
  };
  const std::string program = fixture_program().string();
  const std::string entry = (home / ".local/lib/zanvel-agents/resources/server.asar/apps/server/dist/bin.mjs").string();
  auto bare_round = [&] {
    const auto start = Clock::now();
    write_state(desk_home, project.string());
    ::setenv("ZANVEL_CHAT_HOME", desk_home.c_str(), 1);
    ::setenv("ELECTRON_RUN_AS_NODE", "1", 1);
    sink = sink + run_bare({program, entry, "thread", "list", "--json"}).size();
    sink = sink + run_bare({program, entry, "thread", "start", "--json", "--", project.string(), "Make it"}).size();
    sink = sink + run_bare({program, entry, "thread", "show", "t1", "--messages", "3", "--json"}).size();
    ::unsetenv("ZANVEL_CHAT_HOME");
    ::unsetenv("ELECTRON_RUN_AS_NODE");
    subagents::Job job;
    job.id = "j";
    auto bytes = subagents::jobs::to_json({job});
    (void)util::atomic_write::write_private_file(home / "bare.json", *bytes);
    (void)util::atomic_write::write_private_file(home / "bare.json", *bytes);
    return ms_since(start);
  };
  auto times = alternating_timed_rounds(rounds, {hand_off_round, bare_round});
  if (!wrong_rows.empty()) {
    std::fprintf(stderr, "subagent job: %zu of %d rounds showed \"%s\", not the fixture's \"%s\"\n", wrong_rows.size(),
                 rounds, wrong_rows.front().c_str(), std::string(kFixtureOutput).c_str());
    return 2;
  }
  bench::Verdicts verdicts;
  verdicts.at_most("hand-off to first output row vs bare work", bench::paired_ratio(times[0], times[1]), 1.5);
  runtime.shutdown();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return verdicts.exit_code();
}
