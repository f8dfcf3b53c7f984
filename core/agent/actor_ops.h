// The operations the agent's actor runs on its own state, one at a time on its task. Grouped by
// what they serve: the loop's helpers, live events, starting and ending conversations, the talk
// key and the microphone path while a session is open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/agent/actor_state.h"

namespace zanvel::agent {

namespace actor {

inline constexpr float kMicLevelGain = 6;
inline constexpr float kMicSpeechLevel = 0.15f;

void publish_status(Actor& agent);
// mic_closed := hold-to-talk, a session and the key up; then publishes.
void publish_mic_closed(Actor& agent);
// Shows `message` as the error for 6 s and broadcasts Failed.
void set_error(Actor& agent, const std::string& message);
// Drops the command without a session; a refused send is logged and lost, one refused as not
// ready waits for SessionReady when it is text or a tool response.
void send_to_session(Actor& agent, voice::LiveCommand command);
void flush_app_notes(Actor& agent);
// min(1, 6 * RMS) of PCM16 bytes; 0 below two bytes.
float mic_level(std::span<const std::uint8_t> pcm);
// MicChunk and MicAudio: statistics (`with_stats`), routing, level.
void mic_intake(Actor& agent, std::vector<std::uint8_t> pcm, float level, bool with_stats);
// True when the chunk went towards the session, false when to the pre-roll.
bool on_mic_audio(Actor& agent, std::vector<std::uint8_t> pcm, float level);
boost::asio::awaitable<void> user_started_talking(Actor& agent);
boost::asio::awaitable<void> user_text(Actor& agent, std::string text);
// The recalled-memory block for `text` (at most `limit` new notes), adding to the recalled set.
boost::asio::awaitable<std::string> recall(Actor& agent, std::string text, std::size_t limit);
boost::asio::awaitable<void> run(std::unique_ptr<Actor> agent);
// Keeps the newest `limit` bytes of `buffer` in place.
void keep_newest(std::vector<std::uint8_t>& buffer, std::size_t limit);

}  // namespace actor

namespace events {

boost::asio::awaitable<void> handle_live_event(Actor& agent, voice::LiveEvent event);
void start_screen_look(Actor& agent);
void notify_extensions_stop(Actor& agent, const std::string& reason);
void finish_held_turn(Actor& agent);
// The last 120 characters of `text`.
std::string caption_tail(std::string_view text);
void note_user_speech(Actor& agent);
// Aborts the running tool batch, if any, and raises the batch generation.
void cancel_tool_batch(Actor& agent);
void clear_narration(Actor& agent);

}  // namespace events

namespace lifecycle {

inline constexpr std::size_t kPressTailBytes = 28'800;

boost::asio::awaitable<void> start_conversation(Actor& agent);
boost::asio::awaitable<void> start_with_preroll(Actor& agent, std::vector<std::uint8_t> audio);
boost::asio::awaitable<void> finish_conversation(Actor& agent, std::string reason);
boost::asio::awaitable<void> end_conversation(Actor& agent);
void record_exchange(Actor& agent, bool last);
void report_failure(Actor& agent, const std::string& message);
std::string voice_language(const settings::SettingsStore& settings);
// Whether the wake word listens: the setting "wakeWord" is not false and audio is on.
bool wake_word_wanted(const Actor& agent);

}  // namespace lifecycle

namespace talk_key {

boost::asio::awaitable<void> hold_to_talk(Actor& agent, bool held);
boost::asio::awaitable<void> shortcut_release(Actor& agent);

}  // namespace talk_key

namespace talk_over {

inline constexpr std::size_t kHeldAudioBytes = 320'000;
inline constexpr std::size_t kReplayChunkBytes = 3'200;

void route_mic_chunk(Actor& agent, std::vector<std::uint8_t> pcm, float level);
void handle_result(Actor& agent, TalkOverResult result);
void reset(Actor& agent);

}  // namespace talk_over

}  // namespace zanvel::agent
