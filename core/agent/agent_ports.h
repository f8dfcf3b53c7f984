// The voice agent's devices and outside services as ports: the audio device, the screen, the
// local transcriber, the extension host and the live voice sessions, with the do-nothing forms
// the agent starts with. Implementations are shared with the agent's tasks, so every operation
// must be safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/screen/image.h"
#include "core/input_tools/input_tools.h"
#include "core/voice/live_types.h"
#include "core/voice/session.h"

namespace zanvel::agent {

using screen::Bytes;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual std::string name() const = 0;
  // Opens microphone and speaker; the error text when they could not be opened.
  virtual boost::asio::awaitable<std::optional<std::string>> start() = 0;
  virtual void stop() = 0;
  // 24 kHz mono PCM16.
  virtual void play(std::string pcm) = 0;
  virtual void stop_playback() = 0;
  // Reply audio is queued or playing.
  virtual bool is_playing() const = 0;
  virtual std::optional<std::string> resume_wake_word() { return std::nullopt; }
  virtual void pause_wake_word() {}
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual std::string name() const = 0;
  // A JPEG at most `limit` pixels on its largest edge; none when nothing could be captured.
  virtual boost::asio::awaitable<std::optional<Bytes>> capture(std::uint32_t limit, float quality) = 0;
  virtual std::optional<std::string> screen_context() { return std::nullopt; }
  virtual std::optional<input_tools::ScreenFrame> last_capture_geometry() { return std::nullopt; }
};

class Transcriber {
 public:
  virtual ~Transcriber() = default;
  virtual std::string name() const = 0;
  // Text of 16 kHz mono samples, or an error text.
  virtual boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(
      std::vector<float> samples) = 0;
};

// Receives the progress lines of one extension tool call.
using ProgressSink = std::function<void(std::string text)>;

// The extension host as the agent uses it. Calls are synchronous library calls; the agent makes
// them on the blocking pool.
class ExtensionHost {
 public:
  virtual ~ExtensionHost() = default;
  // Names of the tools that loaded extensions declare with "narrates": true.
  virtual std::set<std::string> narrated_tools() = 0;
  // Names of the extension tools declared non-blocking.
  virtual std::vector<std::string> non_blocking_tools() = 0;
  // The extensions' tool declarations of `kind`.
  virtual std::vector<nlohmann::json> declarations(int kind) = 0;
  // "Extensions:\n- name: prompt..." or empty.
  virtual std::string prompt_entries() = 0;
  // The tool's reply; none when no loaded extension declares the tool.
  virtual std::optional<nlohmann::json> call_tool(const std::string& name, const nlohmann::json& args,
                                                  ProgressSink progress) = 0;
  // Sends {"op": "stop", "reason": reason} to every extension marked for stop notices.
  virtual void notify_stop(const std::string& reason) = 0;
};

// One open live voice session as the agent drives it (see voice::LiveSessionHandle).
class LiveSession {
 public:
  virtual ~LiveSession() = default;
  virtual bool is_ready() const = 0;
  virtual bool takes_screen_frames() const = 0;
  virtual bool takes_deferred_results() const = 0;
  virtual void set_holds_turns(bool holds) = 0;
  virtual std::expected<voice::SendOutcome, voice::SendError> send(voice::LiveCommand command) = 0;
  virtual boost::asio::awaitable<std::optional<voice::LiveEvent>> next_event() = 0;
  virtual boost::asio::awaitable<void> close() = 0;
};

// Opens live voice sessions (see voice::LiveSessionFactory).
class LiveSessions {
 public:
  virtual ~LiveSessions() = default;
  virtual std::optional<std::string> voice_readiness_message() const = 0;
  virtual std::string live_model() const = 0;
  virtual std::shared_ptr<LiveSession> open(voice::LiveSessionConfig config) const = 0;
};

// The real sessions of a voice::LiveSessionFactory.
std::shared_ptr<LiveSessions> factory_sessions(std::shared_ptr<voice::LiveSessionFactory> factory);

class NullAudioDevice final : public AudioDevice {
 public:
  std::string name() const override { return "null audio"; }
  boost::asio::awaitable<std::optional<std::string>> start() override;
  void stop() override {}
  void play(std::string) override {}
  void stop_playback() override {}
  bool is_playing() const override { return false; }
};

class NullScreenCapture final : public ScreenCapture {
 public:
  std::string name() const override { return "null screen"; }
  boost::asio::awaitable<std::optional<Bytes>> capture(std::uint32_t limit, float quality) override;
};

class NullTranscriber final : public Transcriber {
 public:
  std::string name() const override { return "null transcriber"; }
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(
      std::vector<float> samples) override;
};

}  // namespace zanvel::agent
