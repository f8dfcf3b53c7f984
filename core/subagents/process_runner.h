// The companion app's processes as real children: commands run to their end under a time limit
// (a child past it is killed with its process group and reaped), windows started in a session of
// their own with every stream on /dev/null and reaped when they end. Safe from any thread.
#pragma once

#include "core/subagents/ports.h"

namespace zanvel::subagents {

class ProcessCommandRunner final : public DeskRunner {
 public:
  std::string describe() const override { return "ProcessCommandRunner"; }
  boost::asio::awaitable<DeskOutput> output(std::string program, std::vector<std::string> args, DeskEnv env,
                                            std::chrono::nanoseconds timeout) override;
  bool spawn(const std::string& program, const std::vector<std::string>& args, const DeskEnv& env) override;
};

// "NAME=value" texts of a map.
std::vector<std::string> env_entries(const DeskEnv& env);

}  // namespace zanvel::subagents
