// What the rest of the system exchanges with the voice agent: the commands it takes, the state
// it publishes and the one-off notices it broadcasts. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/agent/talk_gesture.h"
#include "core/runtime/clock.h"
#include "core/runtime/oneshot.h"

namespace zanvel::agent {

enum class AgentPhase : std::uint8_t {
  Idle = 0,
  Connecting = 1,
  Listening = 2,
  Thinking = 3,
  Speaking = 4,
  Acting = 5,
  Error = 6,
};

// "idle", "connecting", ... as the island shows them.
std::string_view phase_word(AgentPhase phase);

struct AgentState {
  AgentPhase phase = AgentPhase::Idle;
  float mic_level = 0;
  float out_level = 0;
  std::string caption;
  std::string action_text;
  std::string error_text;
  bool mic_closed = false;  // a hold-to-talk conversation is open and the key is up
  std::string nudge;
  friend bool operator==(const AgentState&, const AgentState&) = default;
};

namespace notice {
struct SessionReady { bool resumable; };
struct Exchange { std::string user; std::string reply; };
struct FirstSoundLatency { std::uint64_t ms; };
struct ConversationEnded { std::string reason; };
struct Failed { std::string text; };
}  // namespace notice

using AgentNotice = std::variant<notice::SessionReady, notice::Exchange,
                                 notice::FirstSoundLatency, notice::ConversationEnded,
                                 notice::Failed>;

struct AgentSnapshot {
  std::vector<std::string> search_queries;
  std::vector<std::string> tool_names;
  std::uint64_t reply_audio_bytes = 0;
  std::uint64_t images_sent = 0;
  std::uint32_t ignored_audio = 0;
  bool session_open = false;
  bool session_ready = false;
  bool hold_to_talk = false;
  bool narration_pending = false;
};

namespace command {
struct StartConversation {};
struct UserText { std::string text; };
struct Announce { std::string text; };
struct MicChunk { std::vector<std::uint8_t> pcm; };  // 16 kHz mono PCM16
struct MicAudio { std::vector<std::uint8_t> pcm; float level; };
struct MicPeak { float level; };
struct OutputLevel { float level; };
struct PlaybackFinished {};
struct ToggleConversation {};
struct Gesture { TalkGesture gesture; };
struct WakeWordHeard { std::string text; std::vector<float> samples; };
struct StartWithAudio { std::vector<std::uint8_t> pcm; };
struct HoldStart {};
struct HoldEnd { bool flag; };
struct HoldCancel {};
struct EndConversation { std::string reason; };
struct StopEverything {};
struct Reconnect {};
struct SetIdleTimeout { std::optional<runtime::Clock::duration> timeout; };
struct Snapshot { runtime::OneshotSender<AgentSnapshot> reply; };
struct Settle { runtime::OneshotSender<std::monostate> reply; };
struct Shutdown { runtime::OneshotSender<std::monostate> reply; };
}  // namespace command

using AgentCommand =
    std::variant<command::StartConversation, command::UserText, command::Announce,
                 command::MicChunk, command::MicAudio, command::MicPeak, command::OutputLevel,
                 command::PlaybackFinished, command::ToggleConversation, command::Gesture,
                 command::WakeWordHeard, command::StartWithAudio, command::HoldStart,
                 command::HoldEnd, command::HoldCancel, command::EndConversation,
                 command::StopEverything, command::Reconnect, command::SetIdleTimeout,
                 command::Snapshot, command::Settle, command::Shutdown>;

}  // namespace zanvel::agent
