// The job registry's observer in the desktop app: every refresh reaches the island's head
// windows, and a failed hand-off becomes the island's nudge. Safe from any thread; the head
// manager posts its window work to the main thread.
#pragma once

#include <memory>

#include "app/island/head_manager.h"
#include "core/subagents/ports.h"

namespace zanvel::app::subagents {

class IslandObserver final : public zanvel::subagents::Observer {
 public:
  explicit IslandObserver(std::shared_ptr<island::IslandHeadManager> heads) : heads_(std::move(heads)) {}
  std::string describe() const override { return "IslandHeadManager"; }
  void heads_changed(std::vector<agent_bridge::HeadSnapshot> heads,
                     std::vector<agent_bridge::RunningAgentJob> running) override;
  void notice(std::string text) override;

 private:
  std::shared_ptr<island::IslandHeadManager> heads_;
};

// The island's forms of the registry's records.
island::HeadSnapshot head_view(const agent_bridge::HeadSnapshot& head);
island::RunningAgentJob running_view(const agent_bridge::RunningAgentJob& job);

}  // namespace zanvel::app::subagents
