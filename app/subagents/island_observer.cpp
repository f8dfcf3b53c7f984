#include "app/subagents/island_observer.h"

#include "app/island/bridge_prompts.h"

namespace zanvel::app::subagents {

island::HeadSnapshot head_view(const agent_bridge::HeadSnapshot& head) {
  island::HeadSnapshot view;
  view.id = head.id;
  view.thinking = head.thinking;
  for (const auto& item : head.prompts) view.prompts.push_back(island::prompt_view(item));
  view.can_leave_unread = head.can_leave_unread;
  return view;
}

island::RunningAgentJob running_view(const agent_bridge::RunningAgentJob& job) {
  island::RunningAgentJob view;
  view.id = job.id;
  view.name = job.name;
  view.agent = job.agent;
  view.step = job.step;
  view.latest_output = job.latest_output;
  view.can_steer = job.can_steer;
  view.step_index = job.step_index;
  view.total_steps = job.total_steps;
  if (job.progress) view.progress = static_cast<float>(*job.progress);
  view.started_at_epoch_ms = job.started_at_epoch_ms;
  return view;
}

void IslandObserver::heads_changed(std::vector<agent_bridge::HeadSnapshot> heads,
                                   std::vector<agent_bridge::RunningAgentJob> running) {
  std::vector<island::HeadSnapshot> head_views;
  for (const auto& head : heads) head_views.push_back(head_view(head));
  std::vector<island::RunningAgentJob> rows;
  for (const auto& job : running) rows.push_back(running_view(job));
  heads_->refresh_heads(std::move(head_views), std::move(rows));
}

void IslandObserver::notice(std::string text) { heads_->set_nudge(std::move(text)); }

}  // namespace zanvel::app::subagents
