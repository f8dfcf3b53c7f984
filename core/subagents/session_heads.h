// Heads of connected coding-agent sessions sit in the registry's head map under "session:" and
// the session id. Pure; safe from any thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent_bridge/types.h"

namespace zanvel::subagents {

inline constexpr std::string_view kSessionHeadPrefix = "session:";

// The session head keys, in key order, whose session id is not among `connected`.
std::vector<std::string> stale_session_heads(const std::map<std::string, agent_bridge::HeadSnapshot>& heads,
                                             const std::set<std::string>& connected);

}  // namespace zanvel::subagents
