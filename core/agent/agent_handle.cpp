#include "core/agent/agent_handle.h"

#include <array>

namespace zanvel::agent {

std::string_view phase_word(AgentPhase phase) {
  static constexpr std::array<std::string_view, 7> kWords = {
      "idle", "connecting", "listening", "thinking", "speaking", "acting", "error"};
  return kWords.at(static_cast<std::size_t>(phase));
}

std::pair<AgentHandle, AgentMailbox> open_agent_queues() {
  auto [commands, inbox] = runtime::channel<AgentCommand>(kCommandQueueCapacity);
  auto [publisher, state] = runtime::watch(AgentState{});
  runtime::BroadcastSender<AgentNotice> notices(kNoticeSlots);
  AgentHandle handle(std::move(commands), std::move(state), notices);
  return {std::move(handle), AgentMailbox{std::move(inbox), std::move(publisher), notices}};
}

}  // namespace zanvel::agent
