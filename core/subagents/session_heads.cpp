#include "core/subagents/session_heads.h"

namespace zanvel::subagents {

std::vector<std::string> stale_session_heads(const std::map<std::string, agent_bridge::HeadSnapshot>& heads,
                                             const std::set<std::string>& connected) {
  std::vector<std::string> stale;
  for (const auto& [key, head] : heads) {
    if (key.starts_with(kSessionHeadPrefix) && !connected.contains(key.substr(kSessionHeadPrefix.size()))) {
      stale.push_back(key);
    }
  }
  return stale;
}

}  // namespace zanvel::subagents
