#include "core/subagents/process_runner.h"

#include <cstring>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/util/child_run.h"
#include "core/util/start_detached.h"
#include "core/util/utf8.h"

namespace zanvel::subagents {
namespace {

// Longer limits count as none.
constexpr auto kLongestLimit = std::chrono::hours(24 * 365);

DeskOutput failed(std::string error) { return {"", std::move(error), -1, false}; }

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
  auto started = util::start_detached(program, args, env_entries(env));
  if (!started) {
    log::write_line(std::string("subagents: starting Zanvel Agents Chat failed: ") + std::strerror(started.error()));
    return false;
  }
  return true;
}

}  // namespace zanvel::subagents
