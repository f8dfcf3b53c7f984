#include "core/agent/narration_gate_selftest.h"

#include <cstdio>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/agent/tool_runner.h"

namespace zanvel::selftest::narration_gate {

namespace {

bool refused(std::string_view name, bool narrating, const std::set<std::string>& narrated) {
  return agent::tool_runner::narration_refusal(name, narrating, narrated) == std::string(agent::tool_runner::kNarrationRefusal);
}

}  // namespace

bool run() {
  const std::set<std::string> narrated = {"animations_animate"};
  const bool allowed = !agent::tool_runner::narration_refusal("look_at_screen", false, narrated) &&
                       !agent::tool_runner::narration_refusal("animations_animate", false, narrated);
  const bool stray_blocked = refused("look_at_screen", true, {});
  const bool plugin_blocked = refused("animations_animate", true, narrated);
  std::fputs(fmt::format("hands off: tools allowed outside narration {}, stray tools blocked while narrating {}, "
                         "narrated plugin blocked {}\n",
                         allowed, stray_blocked, plugin_blocked)
                 .c_str(),
             stdout);
  std::fflush(stdout);
  return allowed && stray_blocked && plugin_blocked;
}

boost::asio::awaitable<bool> selftest_entry(SelftestContext) { co_return run(); }

}  // namespace zanvel::selftest::narration_gate
