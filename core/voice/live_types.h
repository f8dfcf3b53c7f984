// The values that cross the live voice session: what the agent sends (`LiveCommand`), what the
// session delivers (`LiveEvent`), what one received frame reads as (`LiveServerMessage`) and what
// a session is opened with (`LiveSessionConfig`). Bytes are held in std::string. The wire's names
// (`LiveClientMessage`, `Ready`, `Closed`, ...) are aliases of these. Plain values; safe to copy
// between threads.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/voice/end_reason.h"

namespace zanvel::voice {

namespace command {

// 16 kHz mono 16-bit little-endian PCM from the microphone.
struct Audio {
  std::string pcm;
  friend bool operator==(const Audio&, const Audio&) = default;
};
// The user's audio stream ended (talk key released).
struct AudioStreamEnd {
  friend bool operator==(const AudioStreamEnd&, const AudioStreamEnd&) = default;
};
// One JPEG image streamed as video.
struct VideoFrame {
  std::string jpeg;
  friend bool operator==(const VideoFrame&, const VideoFrame&) = default;
};
// A JPEG with an optional note, added without ending the user's turn.
struct ImageContext {
  std::string jpeg;
  std::string note;
  friend bool operator==(const ImageContext&, const ImageContext&) = default;
};
// Realtime text input.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
// A note added as a user turn without ending it.
struct ContextText {
  std::string text;
  friend bool operator==(const ContextText&, const ContextText&) = default;
};
// Results of the model's function calls, optionally with a screenshot (JPEG) of the screen after.
struct ToolResponse {
  std::optional<std::string> screenshot;
  std::vector<nlohmann::json> responses;
  friend bool operator==(const ToolResponse&, const ToolResponse&) = default;
};
// Drop the connection and connect again. Nothing is written for it.
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

using RealtimeText = Text;
using TextContext = ContextText;
using Close = Reconnect;

}  // namespace command

using LiveCommand = std::variant<command::Audio, command::AudioStreamEnd, command::VideoFrame,
                                 command::ImageContext, command::Text, command::ContextText,
                                 command::ToolResponse, command::Reconnect>;
using LiveClientMessage = LiveCommand;

namespace event {

// The session stopped for good; always the last event.
struct Ended {
  LiveEndReason reason;
  friend bool operator==(const Ended&, const Ended&) = default;
};
// setupComplete arrived; resumed tells whether this setup offered a resumption handle.
struct SessionReady {
  bool resumed = false;
  friend bool operator==(const SessionReady&, const SessionReady&) = default;
};
// One chunk of reply audio, 24 kHz mono 16-bit PCM.
struct Audio {
  std::string pcm;
  friend bool operator==(const Audio&, const Audio&) = default;
};
struct InputTranscript {
  std::string text;
  friend bool operator==(const InputTranscript&, const InputTranscript&) = default;
};
struct OutputTranscript {
  std::string text;
  friend bool operator==(const OutputTranscript&, const OutputTranscript&) = default;
};
// The service heard the user stop speaking.
struct ActivityEnded {
  friend bool operator==(const ActivityEnded&, const ActivityEnded&) = default;
};
struct Interrupted {
  friend bool operator==(const Interrupted&, const Interrupted&) = default;
};
struct TurnComplete {
  friend bool operator==(const TurnComplete&, const TurnComplete&) = default;
};
// Function calls, each object as received (id, name, args).
struct ToolCalls {
  std::vector<nlohmann::json> calls;
  friend bool operator==(const ToolCalls&, const ToolCalls&) = default;
};
struct ToolCallsCancelled {
  std::vector<std::string> ids;
  friend bool operator==(const ToolCallsCancelled&, const ToolCallsCancelled&) = default;
};
struct WebSearches {
  std::vector<std::string> queries;
  friend bool operator==(const WebSearches&, const WebSearches&) = default;
};
// The connection was lost; a new attempt follows after a pause.
struct Reconnecting {
  friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
};

using Ready = SessionReady;
using ActivityEnd = ActivityEnded;
using ToolCallCancellation = ToolCallsCancelled;
using WebSearchQueries = WebSearches;
using Closed = Ended;

}  // namespace event

using LiveEvent = std::variant<event::Ended, event::SessionReady, event::Audio, event::InputTranscript,
                               event::OutputTranscript, event::ActivityEnded, event::Interrupted,
                               event::TurnComplete, event::ToolCalls, event::ToolCallsCancelled,
                               event::WebSearches, event::Reconnecting>;

namespace server {

struct SetupComplete {
  friend bool operator==(const SetupComplete&, const SetupComplete&) = default;
};
struct ResumptionHandle {
  std::string handle;
  friend bool operator==(const ResumptionHandle&, const ResumptionHandle&) = default;
};
struct GoAway {
  friend bool operator==(const GoAway&, const GoAway&) = default;
};
struct ActivityStart {
  friend bool operator==(const ActivityStart&, const ActivityStart&) = default;
};

}  // namespace server

// One unit read from a received frame; the first four are for the session itself.
using LiveServerMessage = std::variant<server::SetupComplete, server::ResumptionHandle, server::GoAway,
                                       server::ActivityStart, LiveEvent>;

// What a session is opened with; the session task owns it for its whole life.
struct LiveSessionConfig {
  std::string instructions;
  std::vector<nlohmann::json> tools;  // function declarations in the Gemini shape
  std::string voice;                  // prebuilt voice name
  std::string language;               // as the agent gives it: a code, or a word such as "auto"
  bool holds_turns = false;           // the service must not end the user's turn on a pause
};

}  // namespace zanvel::voice
