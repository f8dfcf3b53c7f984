#include "core/agent/internal_results.h"

#include <limits>

#include "core/agent/actor_ops.h"

namespace zanvel::agent::results {

namespace {

constexpr std::uint32_t kNoiseLimit = 3;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

voice::command::ToolResponse tool_response(ToolBatchResult& result) {
  voice::command::ToolResponse response;
  response.responses = std::move(result.responses);
  if (result.screenshot) {
    response.screenshot = std::string(result.screenshot->begin(), result.screenshot->end());
  }
  return response;
}

}  // namespace

void screen_frame(Actor& agent, ScreenFrame frame) {
  if (frame.generation != agent.screen_generation || !agent.session || !agent.session->link->is_ready()) {
    return;
  }
  agent.images_sent = raised(agent.images_sent);
  actor::send_to_session(agent, voice::command::VideoFrame{std::string(frame.jpeg.begin(), frame.jpeg.end())});
}

void tool_label(Actor& agent, ToolLabel label) {
  if (label.generation != agent.tool_generation || !agent.tool_batch) {
    return;
  }
  agent.status.phase = AgentPhase::Acting;
  agent.status.action_text = std::move(label.label);
  actor::publish_status(agent);
}

boost::asio::awaitable<void> tool_batch(Actor& agent, ToolBatchResult result) {
  if (result.generation != agent.tool_generation) {
    co_return;
  }
  if (agent.tool_batch) {
    agent.tool_batch->release();
    agent.tool_batch.reset();
  }
  agent.timing.tool_time += result.tool_time;
  agent.images_sent = saturating_add(agent.images_sent, result.images);
  agent.web_searches.insert(agent.web_searches.end(), result.web_searches.begin(), result.web_searches.end());
  if (result.end_requested) {
    agent.end_requested = true;
  }
  agent.ignored_audio = saturating_add(agent.ignored_audio, result.ignored_audio);
  if (agent.ignored_audio >= kNoiseLimit) {
    // The batch's answers go out first, so the model's calls are not left open.
    if (!result.responses.empty()) {
      actor::send_to_session(agent, tool_response(result));
    }
    std::string reason = "only background noise";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
    co_return;
  }
  agent.last_activity = runtime::now();
  agent.status.action_text.clear();
  agent.status.phase = result.listen_next ? AgentPhase::Listening : AgentPhase::Thinking;
  actor::publish_status(agent);
  if (!result.responses.empty()) {
    actor::send_to_session(agent, tool_response(result));
  }
}

}  // namespace zanvel::agent::results
