#include "core/subagents/desk.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents {

bool Subagents::has_thread(const std::string& thread_id) const {
  if (thread_id.empty()) return false;
  std::lock_guard guard(mutex_);
  for (const auto& job : state_.jobs) {
    if (job.thread_id == thread_id) return true;
  }
  return false;
}

std::string Subagents::agent_label(const std::string& agent) const { return jobs::agent_label(agent); }

std::vector<agent_bridge::SubagentJobView> Subagents::jobs() const {
  std::vector<Job> copy;
  {
    std::lock_guard guard(mutex_);
    copy = state_.jobs;
  }
  std::vector<agent_bridge::SubagentJobView> views;
  for (const auto& job : copy) views.push_back({job.agent, job.thread_id, job.title, job.folder, stage_word(job.stage)});
  return views;
}

boost::asio::awaitable<std::optional<std::vector<Json>>> Subagents::read_messages(std::string thread_id,
                                                                                  std::size_t count) {
  auto desk = desk::locate(*this);
  if (!desk) co_return std::nullopt;
  co_return co_await desk::read_messages(*desk, std::move(thread_id), count);
}

}  // namespace zanvel::subagents
