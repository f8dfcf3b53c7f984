// The live voice wire: the setup message, the JSON documents each command becomes, and the
// reading of one received frame into server messages. Objects are nlohmann::json, whose members
// are kept and written in ascending byte order of their keys. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/voice/live_types.h"

namespace zanvel::voice::wire {

inline constexpr std::string_view kLiveModel = "gemini-4-live";
inline constexpr std::string_view kScreenshotNote =
    "[screenshot] The screen after your action. Check it before your next step and take "
    "coordinates only from it.";

// The session's two encoder flags, both false at the start of every connection.
struct EncoderFlags {
  bool activity_in_progress = false;  // the service reported speech start and not yet its end
  bool stream_end_deferred = false;   // an AudioStreamEnd waits for the next speech start
};

// {"setup": {...}}, the first message of every connection.
nlohmann::json build_setup(const LiveSessionConfig& config, bool holds_turns,
                           const std::optional<std::string>& resumption_handle);

// The zero, one or two documents `command` becomes, in sending order. AudioStreamEnd without
// speech in progress, and Reconnect, give none; the flags are updated as the wire says.
std::vector<nlohmann::json> encode(const LiveCommand& command, EncoderFlags& flags);

// The server messages of one received text or binary frame, in decoding order; a payload that is
// not a JSON object gives none. Never fails.
std::vector<LiveServerMessage> decode_frame(std::string_view payload);

// The payload's JSON object, or none when it is not JSON or not an object.
std::optional<nlohmann::json> parse_json_object(std::string_view payload);

// The function calls of a ToolCalls event as one JSON array.
nlohmann::json array_from_parts(const std::vector<nlohmann::json>& parts);

// Same variant and equal payloads (objects as key sets with equal values).
bool server_message_eq(const LiveEvent& a, const LiveEvent& b);

}  // namespace zanvel::voice::wire
