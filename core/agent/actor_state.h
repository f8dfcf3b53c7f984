// Everything the voice agent's actor owns. Only the actor task reads or writes it; its own tasks
// reach it through the internal queues.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/agent_deps.h"
#include "core/agent/agent_handle.h"
#include "core/agent/agent_queues.h"
#include "core/agent/talk_over.h"
#include "core/agent/turn_timing.h"
#include "core/runtime/clock.h"
#include "core/runtime/notify.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace zanvel::agent {

inline constexpr std::size_t kPrerollBytes = 80'000;
inline constexpr runtime::Clock::duration kTickPeriod = std::chrono::seconds(1);
inline constexpr runtime::Clock::duration kErrorShownFor = std::chrono::seconds(6);

// One more, held at the largest value instead of wrapping.
inline std::uint64_t raised(std::uint64_t value) {
  return value == std::numeric_limits<std::uint64_t>::max() ? value : value + 1;
}

struct PendingNarration {
  std::string call_id;
  std::string tool_name;
  std::optional<nlohmann::json> response;
  bool response_ready = false;
  bool cue_sent = false;
  bool spoken_after_cue = false;
  bool done = false;
};

struct Exchange {
  std::string user_text;
  std::string reply_text;
  std::vector<std::string> actions;
};

struct MicStatistics {
  std::uint64_t chunks = 0;
  std::uint64_t silent_chunks = 0;
  float loudest = 0;
};

// The open conversation's session and the queue its events arrive on.
struct OpenSession {
  std::shared_ptr<LiveSession> link;
  runtime::Receiver<voice::LiveEvent> events;
  runtime::AbortOnDrop<void> pump;
};

struct Actor {
  Actor(runtime::Runtime& runtime, AgentConfig config, AgentDeps deps, AgentMailbox mailbox);

  runtime::Runtime& runtime;
  AgentConfig config;
  AgentDeps deps;
  AgentMailbox mailbox;
  std::shared_ptr<runtime::Notify> wake;

  AgentState status;

  std::optional<OpenSession> session;
  std::optional<runtime::Clock::time_point> mic_started;
  bool mic_open = false;
  runtime::Clock::time_point last_activity;
  std::optional<std::string> pending_text;
  std::vector<std::string> app_notes;
  std::set<std::string> recalled_notes;
  std::optional<runtime::Clock::time_point> error_deadline;
  std::optional<runtime::Clock::duration> idle_timeout;
  runtime::Clock::time_point next_tick;

  std::vector<std::uint8_t> preroll;
  std::vector<std::uint8_t> held_audio;
  std::optional<std::string> pending_drawing;
  MicStatistics mic_stats;

  bool hold_to_talk = false;
  bool talking = false;
  bool session_at_press = false;
  bool release_pending = false;
  std::optional<runtime::Clock::time_point> press_instant;

  Exchange exchange;
  std::vector<std::string> transcript;
  std::vector<std::string> web_searches;
  std::vector<std::string> tools_used;

  std::optional<runtime::AbortOnDrop<void>> tool_batch;
  std::uint64_t tool_generation = 0;
  std::uint32_t ignored_audio = 0;
  bool end_requested = false;

  std::optional<runtime::AbortOnDrop<void>> screen_look;
  std::uint64_t screen_generation = 0;
  PendingNarration narration;
  TurnTiming timing;
  std::uint64_t reply_audio_bytes = 0;
  std::uint64_t images_sent = 0;

  talk_over::TalkOverState talk_over;
  std::string talk_over_reply;
  bool check_running = false;
  std::optional<runtime::AbortOnDrop<void>> talk_over_task;

  // Open-talk speech waiting to stamp the calendar time cell at the end of its turn.
  std::optional<std::chrono::system_clock::time_point> speech_stamp;
  // The words of the user's current turn, heard or typed; cleared when the turn completes.
  std::string turn_words;
  bool turn_ignored = false;

  // Commands refused as not ready, sent once the session is ready.
  std::vector<voice::LiveCommand> waiting_for_ready;

  std::vector<runtime::TaskHandle<void>> background;
  std::shared_ptr<runtime::Notify> speech_stop;

  InternalQueue<ScreenFrame> screen_frames;
  InternalQueue<ToolBatchResult> tool_results;
  InternalQueue<ToolLabel> tool_labels;
  InternalQueue<NarrationUpdate> narration_updates;
  InternalQueue<TalkOverResult> talk_over_results;
};

}  // namespace zanvel::agent
