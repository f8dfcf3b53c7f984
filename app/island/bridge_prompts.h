// Connects the agent bridge to the island: the island's prompt answers and dismissals go to the
// bridge (as the shell's PromptSink), and every published list of pending items is handed to the
// island's live state. The sink is safe from any thread; the follower runs on the runtime.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/island/drop_listeners.h"
#include "app/island/view_state.h"
#include "core/agent_bridge/bridge.h"
#include "core/runtime/runtime.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::island {

class LiveAppState;

class BridgePromptSink final : public PromptSink {
 public:
  explicit BridgePromptSink(std::shared_ptr<agent_bridge::Bridge> bridge) : bridge_(std::move(bridge)) {}
  void submit(PromptSubmission submission) override;
  // "drop-prompt-dismiss" takes the item; the other events leave it.
  void prompt_event(std::string_view event, std::string id) override;

 private:
  std::shared_ptr<agent_bridge::Bridge> bridge_;
};

// The island's view of one pending bridge item.
IslandPromptItem prompt_view(const agent_bridge::IslandPromptItem& item);

// Registers the sink and starts the follower that copies each published list into `live`.
void install_bridge_prompts(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<agent_bridge::Bridge> bridge,
                            std::shared_ptr<LiveAppState> live);

}  // namespace zanvel::island
