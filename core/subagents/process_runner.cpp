#include "core/subagents/process_runner.h"

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>

#include "core/log/log.h"
#include "core/util/child_run.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"
#include "core/util/utf8.h"

namespace zanvel::subagents {
namespace {

// Longer limits count as none.
constexpr auto kLongestLimit = std::chrono::hours(24 * 365);

DeskOutput failed(std::string error) { return {"", std::move(error), -1, false}; }

// Waits for a window process on a thread of its own, so that it never stays a zombie.
void reap_when_done(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::vector<std::string> env_entries(const DeskEnv& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

boost::asio::awaitable<DeskOutput> ProcessCommandRunner::output(std::string program, std::vector<std::string> args,
                                                                DeskEnv env, std::chrono::nanoseconds timeout) {
  util::ChildRun run;
  run.argv.push_back(std::move(program));
  for (auto& arg : args) run.argv.push_back(std::move(arg));
  run.environment_overrides = env_entries(env);
  const auto limit = timeout > kLongestLimit ? std::chrono::nanoseconds(kLongestLimit) : timeout;
  auto result = co_await util::run_child(std::move(run), limit);
  if (!result) {
    if (result.error().kind == util::ChildRunError::Kind::TimedOut) {
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
      co_return failed(fmt::format("Command timed out after {} s.", seconds));
    }
    co_return failed(result.error().detail);
  }
  co_return DeskOutput{util::utf8_lossy(result->output), util::utf8_lossy(result->error_output), result->code,
                       result->code == 0};
}

bool ProcessCommandRunner::spawn(const std::string& program, const std::vector<std::string>& args,
                                 const DeskEnv& env) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  util::LaunchEnvironment environment(env_entries(env));
  util::SpawnSetup setup;
  setup.clear_signal_mask().default_signal(SIGPIPE).own_session().null_to(0, O_RDONLY).null_to(1, O_WRONLY).null_to(2, O_WRONLY);
  auto pid = util::spawn_program_in_path(program, argv.data(), environment.get(), setup);
  if (!pid) {
    log::write_line(std::string("subagents: starting Zanvel Agents Chat failed: ") + std::strerror(pid.error()));
    return false;
  }
  reap_when_done(*pid);
  return true;
}

}  // namespace zanvel::subagents
