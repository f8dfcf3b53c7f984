#include "core/agent/narration.h"

#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/agent/tool_result_log.h"
#include "core/files/redact.h"
#include "core/log/log.h"
#include "core/tools/tool_label.h"

namespace zanvel::agent {

namespace events {

nlohmann::json function_response(const std::string& id, const std::string& name, nlohmann::json body) {
  return nlohmann::json{{"id", id}, {"name", name}, {"scheduling", "WHEN_IDLE"}, {"response", std::move(body)}};
}

}  // namespace events

namespace narration {

namespace {


nlohmann::json missing_extension() { return nlohmann::json{{"error", kMissingExtension}}; }

std::string text_member(const nlohmann::json& object, const char* key) {
  if (object.is_object() && object.contains(key) && object[key].is_string()) {
    return object[key].get<std::string>();
  }
  return {};
}

void send_response(Actor& agent, nlohmann::json response) {
  actor::send_to_session(agent, voice::command::ToolResponse{std::nullopt, {std::move(response)}});
}

void cue(Actor& agent) {
  auto& pending = agent.narration;
  if (auto taken = take_cue(pending, agent.timing.first_sound)) {
    log::write_line(fmt::format("{}: cue to Live: {}", pending.tool_name, taken->first));
    send_response(agent, std::move(taken->second));
  }
}

void progress(Actor& agent, narration_update::Progress update) {
  if (update.call_id != agent.narration.call_id || agent.narration.call_id.empty()) {
    return;
  }
  log::write_line(agent.narration.tool_name + ": progress: " + files::redact_secrets(update.text));
  agent.status.phase = AgentPhase::Acting;
  agent.status.action_text = std::move(update.text);
  actor::publish_status(agent);
}

void result(Actor& agent, narration_update::Result update) {
  auto& pending = agent.narration;
  if (update.call_id != pending.call_id || pending.call_id.empty()) {
    return;
  }
  log::write_line(tool_result_line(pending.tool_name, update.result));
  agent.status.action_text.clear();
  actor::publish_status(agent);
  const auto summary = text_member(update.result, "summary");
  if (!summary.empty()) {
    pending.done = true;
    pending.response = nlohmann::json{{"status", "ok"}, {"message", kDoneMessage}, {"say", summary}};
    pending.response_ready = true;
    cue(agent);
    return;
  }
  auto response = events::function_response(pending.call_id, pending.tool_name, std::move(update.result));
  events::clear_narration(agent);
  send_response(agent, std::move(response));
}

}  // namespace

void start(Actor& agent, tool_runner::BatchEntry call) {
  agent.status.phase = AgentPhase::Acting;
  agent.status.action_text = call.label;
  actor::publish_status(agent);
  agent.narration = PendingNarration{};
  agent.narration.call_id = call.id;
  agent.narration.tool_name = call.name;
  send_response(agent, events::function_response(call.id, call.name,
                                                 nlohmann::json{{"status", "ok"}, {"message", kStartMessage}}));
  runtime::spawn(agent.runtime, run_narration(agent.runtime, call.id, call.name, std::move(call.arguments),
                                              agent.narration_updates.sender, agent.deps.extensions));
}

boost::asio::awaitable<void> run_narration(runtime::Runtime& runtime, std::string call_id, std::string tool_name,
                                           nlohmann::json arguments, WakingSender<NarrationUpdate> updates,
                                           std::shared_ptr<ExtensionHost> host) {
  nlohmann::json outcome = missing_extension();
  if (host) {
    auto sink = [updates, call_id](std::string text) { report_progress(updates, call_id, std::move(text)); };
    try {
      auto call = [host, tool_name, arguments, sink] { return host->call_tool(tool_name, arguments, sink); };
      auto reply = co_await runtime.spawn_blocking(std::move(call));
      if (reply) {
        outcome = std::move(*reply);
      }
    } catch (const std::exception&) {
      outcome = missing_extension();
    }
  }
  NarrationUpdate result = narration_update::Result{call_id, tools::result_status(std::move(outcome))};
  co_await updates.send(std::move(result));
}

void report_progress(const WakingSender<NarrationUpdate>& updates, const std::string& call_id, std::string text) {
  updates.try_send(narration_update::Progress{call_id, std::move(text)});
}

std::optional<std::pair<std::string, nlohmann::json>> take_cue(PendingNarration& pending, bool speaking) {
  if (pending.call_id.empty() || speaking || pending.cue_sent || !pending.response) {
    return std::nullopt;
  }
  auto response = std::move(*pending.response);
  pending.response.reset();
  pending.cue_sent = true;
  pending.spoken_after_cue = false;
  auto said = text_member(response, "say");
  if (said.empty() && !(response.contains("say") && response["say"].is_string())) {
    said = text_member(response, "message");
  }
  return std::pair{std::move(said), events::function_response(pending.call_id, pending.tool_name, std::move(response))};
}

void receive(Actor& agent, NarrationUpdate update) {
  if (auto* line = std::get_if<narration_update::Progress>(&update)) {
    progress(agent, std::move(*line));
  } else {
    result(agent, std::get<narration_update::Result>(std::move(update)));
  }
}

}  // namespace narration

}  // namespace zanvel::agent
