#include "core/agent/tool_runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "core/agent/actor_state.h"
#include "core/agent/tool_dispatch.h"
#include "core/agent/tool_result_log.h"
#include "core/log/log.h"

namespace zanvel::agent::tool_runner {

namespace {

constexpr std::array<std::string_view, 3> kNarrationBlocked = {"list_open", "show_screen", "look_at_screen"};
constexpr std::array<std::string_view, 13> kCaptureAfter = {
    "drag",       "click",       "scroll",        "open_app",     "open_url",       "type_text",     "switch_tab",
    "move_mouse", "press_keys",  "show_screen",   "calendar_day", "calendar_event", "look_at_screen"};

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct BatchState {
  std::vector<nlohmann::json> responses;
  std::vector<std::string> web_searches;
  runtime::Clock::duration tool_time{};
  std::uint32_t ignored = 0;
  bool capture_wanted = false;
  bool end_requested = false;
};

nlohmann::json status(std::string_view value, std::optional<std::string_view> message = std::nullopt) {
  nlohmann::json result{{"status", value}};
  if (message) {
    result["message"] = *message;
  }
  return result;
}

void note_web_search(BatchState& state, const BatchEntry& entry) {
  if (entry.name == "web_search" && entry.arguments.is_object() && entry.arguments.contains("query") &&
      entry.arguments["query"].is_string()) {
    state.web_searches.push_back(entry.arguments["query"].get<std::string>());
  }
}

boost::asio::awaitable<nlohmann::json> dispatched(const BatchInputs& inputs, const BatchEntry& entry) {
  tool_dispatch::DispatchInputs call{
      .name = entry.name,
      .arguments = entry.arguments,
      .capture_geometry = inputs.deps.screen->last_capture_geometry(),
      .desktop = inputs.deps.desktop,
      .screen_tools = inputs.deps.screen_tools,
      .provider = inputs.deps.provider,
      .services = inputs.deps.services,
      .extensions = inputs.deps.extensions,
      .memory = inputs.deps.memory,
      .memory_folder = inputs.memory_folder,
      .runtime = inputs.runtime,
  };
  co_return co_await tool_dispatch::dispatch(std::move(call));
}

// The call's result; `silent` when it was refused.
boost::asio::awaitable<nlohmann::json> call_result(const BatchInputs& inputs, BatchState& state,
                                                   const BatchEntry& entry, bool& silent) {
  if (auto refusal = narration_refusal(entry.name, inputs.narration_pending, inputs.narrated)) {
    silent = true;
    co_return status("error", *refusal);
  }
  if (entry.name == "ignore_audio") {
    state.ignored = state.ignored == std::numeric_limits<std::uint32_t>::max() ? state.ignored : state.ignored + 1;
    co_return status("ok", kIgnoreAudioMessage);
  }
  if (entry.name == "look_at_screen") {
    state.capture_wanted = true;
    co_return status("ok");
  }
  if (entry.name == "end_conversation") {
    state.end_requested = true;
    co_return status("ok");
  }
  auto result = co_await dispatched(inputs, entry);
  if (one_of(entry.name, kCaptureAfter)) {
    state.capture_wanted = true;
  }
  co_return result;
}

std::uint64_t whole_ms(runtime::Clock::duration span) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

boost::asio::awaitable<void> run_entry(const BatchInputs& inputs, BatchState& state, const BatchEntry& entry) {
  ToolLabel label{inputs.generation, entry.label};
  co_await inputs.labels.send(std::move(label));
  note_web_search(state, entry);
  const auto start = runtime::now();
  bool silent = false;
  auto result = co_await call_result(inputs, state, entry, silent);
  const auto elapsed = std::max(runtime::Clock::duration::zero(), runtime::now() - start);
  state.tool_time += elapsed;
  log::write_line(tool_result_line(entry.name, result, std::chrono::milliseconds(whole_ms(elapsed))));
  nlohmann::json response{{"id", entry.id}, {"name", entry.name}, {"response", std::move(result)}};
  if (silent) {
    response["scheduling"] = "SILENT";
  }
  state.responses.push_back(std::move(response));
}

// Holds the screenshot back while she speaks: one speech-stop signal at most.
boost::asio::awaitable<void> wait_for_silence(const BatchInputs& inputs) {
  if (inputs.text_only || !inputs.deps.audio->is_playing()) {
    co_return;
  }
  auto stopped = inputs.speech_stop->notified();
  if (inputs.deps.audio->is_playing()) {
    co_await std::move(stopped);
  }
}

}  // namespace

std::optional<std::string> narration_refusal(std::string_view name, bool narration_pending,
                                             const std::set<std::string>& narrated) {
  if (!narration_pending) {
    return std::nullopt;
  }
  if (one_of(name, kNarrationBlocked) || narrated.contains(std::string(name))) {
    return std::string(kNarrationRefusal);
  }
  return std::nullopt;
}

boost::asio::awaitable<void> run_batch(BatchInputs inputs) {
  BatchState state;
  state.responses.reserve(inputs.batch.size());
  for (const auto& entry : inputs.batch) {
    co_await run_entry(inputs, state, entry);
  }
  ToolBatchResult result;
  if (state.capture_wanted) {
    if (auto jpeg = co_await inputs.deps.screen->capture(kCaptureLimit, kCaptureQuality)) {
      result.screenshot = std::move(*jpeg);
      result.images = 1;
      co_await wait_for_silence(inputs);
    } else {
      tool_dispatch::screenshot_response(state.responses);
    }
  }
  result.responses = std::move(state.responses);
  result.web_searches = std::move(state.web_searches);
  result.tool_time = state.tool_time;
  result.generation = inputs.generation;
  result.ignored_audio = state.ignored;
  result.end_requested = state.end_requested;
  result.listen_next = std::all_of(inputs.batch.begin(), inputs.batch.end(),
                                   [](const BatchEntry& entry) { return entry.name == "ignore_audio"; });
  co_await inputs.results.send(std::move(result));
}

runtime::AbortOnDrop<void> start_batch(Actor& agent, std::vector<BatchEntry> batch, std::set<std::string> narrated) {
  BatchInputs inputs{
      .batch = std::move(batch),
      .generation = agent.tool_generation,
      .narrated = std::move(narrated),
      .narration_pending = !agent.narration.call_id.empty(),
      .text_only = agent.config.text_only,
      .deps = agent.deps,
      .memory_folder = agent.deps.settings ? agent.deps.settings->path().parent_path() / "memory"
                                           : std::filesystem::path(),
      .runtime = &agent.runtime,
      .speech_stop = agent.speech_stop,
      .labels = agent.tool_labels.sender,
      .results = agent.tool_results.sender,
  };
  return runtime::AbortOnDrop<void>(runtime::spawn(agent.runtime, run_batch(std::move(inputs))));
}

}  // namespace zanvel::agent::tool_runner
