// The tool runner: one task per batch of the model's tool calls. It runs the calls one after
// another (the agent-only ones itself, the rest through the tool dispatch), takes one screenshot
// after screen-changing tools and hands everything back to the actor as one ToolBatchResult.
// The task never touches the actor's state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/agent/agent_deps.h"
#include "core/agent/agent_queues.h"
#include "core/runtime/notify.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace zanvel::agent {

struct Actor;

namespace tool_runner {

inline constexpr std::string_view kNarrationRefusal = "Narration is in progress. Do not call tools; just finish speaking.";
inline constexpr std::string_view kIgnoreAudioMessage = "Say nothing and keep listening.";
inline constexpr std::uint32_t kCaptureLimit = 1920;
inline constexpr float kCaptureQuality = 0.75f;

struct BatchEntry {
  std::string id;
  std::string name;
  nlohmann::json arguments;
  std::string label;
};

struct BatchInputs {
  std::vector<BatchEntry> batch;
  std::uint64_t generation = 0;
  std::set<std::string> narrated;
  bool narration_pending = false;
  bool text_only = false;
  AgentDeps deps;
  std::filesystem::path memory_folder;
  runtime::Runtime* runtime = nullptr;
  std::shared_ptr<runtime::Notify> speech_stop;
  WakingSender<ToolLabel> labels;
  WakingSender<ToolBatchResult> results;
};

// The refusal text while a narration is pending, for the screen tools and the narrated ones.
std::optional<std::string> narration_refusal(std::string_view name, bool narration_pending,
                                             const std::set<std::string>& narrated);

boost::asio::awaitable<void> run_batch(BatchInputs inputs);

// Starts the runner for `batch` with the actor's current generation and handles.
runtime::AbortOnDrop<void> start_batch(Actor& agent, std::vector<BatchEntry> batch, std::set<std::string> narrated);

}  // namespace tool_runner

}  // namespace zanvel::agent
