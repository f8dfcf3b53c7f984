// Watchers of handed-off jobs: one background task per job and episode that runs or follows a
// turn, reads the job's thread every check interval, feeds the agent's output into the job's
// progress and hands a settled thread to finishing. Pauses are timers on the runtime's clock.
// Safe from any thread; tasks run on the registry's runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/subagents/desk.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents::watch {

// Runs one turn of the job (the arguments after "thread") and follows it; tracked.
void start(Subagents& registry, const std::string& id, std::vector<std::string> args);
// Follows a job whose thread is already open; tracked.
void spawn_watcher(Subagents& registry, const std::string& id, const ZanvelAgents& desk);
// The same, not tracked: a question's watcher and a watcher's successor.
void respawn_watcher(Subagents& registry, const std::string& id, const ZanvelAgents& desk);
// Waits until every tracked task, also those tracked meanwhile, has ended.
boost::asio::awaitable<void> wait_all(Subagents& registry);
boost::asio::awaitable<void> watch_loop(std::shared_ptr<Subagents> registry, std::string id, ZanvelAgents desk);

// The settled state of an extension runner's turn reply.
desk::ThreadReading reading_of_turn(const Json& reply);

struct ProgressReading {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string label;
};

// From the agent's latest output: progress record, step count and step label.
void update_progress(Subagents& registry, const std::string& id, std::string_view text);
std::optional<ProgressReading> parse_progress(std::string_view text);
void progress_fraction(agent_bridge::LiveProgress& progress, std::uint64_t done, std::uint64_t total,
                       std::string_view label);
std::string last_step_line(std::string_view text);

}  // namespace zanvel::subagents::watch
