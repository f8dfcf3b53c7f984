// SystemAudio: the shared handle of the "zanvel-audio" thread, which owns the microphone and the
// speaker, and the production audio device of the voice agent. Copies are cheap and refer to the
// same thread; the thread ends once the last copy is gone. Every operation but start only queues
// a command. Safe to use from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "audio/device/devices.h"
#include "core/agent/agent_handle.h"
#include "core/agent/agent_ports.h"
#include "core/agent/audio_commands.h"
#include "core/runtime/watch.h"

namespace zanvel::agent {

inline constexpr std::chrono::seconds kAudioStartLimit{5};
inline constexpr std::string_view kAudioThreadStopped = "The audio thread has stopped.";

// A cell that takes one AgentHandle; later ones are dropped.
class AgentSlot {
 public:
  // False when the slot held a handle already.
  bool set(AgentHandle handle);
  std::optional<AgentHandle> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<AgentHandle> handle_;
};

// What an open needs: a playback alone needs only the speaker.
enum class DeviceNeed { MicrophoneAndSpeaker, SpeakerOnly };

// Opens the default microphone and speaker, or the speaker alone; called on the audio thread
// each time they open.
using DeviceOpener =
    std::function<std::expected<std::unique_ptr<audio::device::AudioDevices>, audio::AudioError>(DeviceNeed need)>;

// The system's default devices over PortAudio (the host is made at the first open).
DeviceOpener system_device_opener();

class SystemAudio final : public AudioDevice {
 public:
  SystemAudio(AudioCommandSender commands, std::shared_ptr<std::atomic<bool>> playing,
              std::shared_ptr<AgentSlot> agent, runtime::WatchReceiver<float> mic_level,
              std::chrono::milliseconds start_limit = kAudioStartLimit);

  std::string name() const override { return "system audio"; }
  // Opens the devices and starts the microphone; the error text when that fails, the thread has
  // stopped or no answer came within the start limit (5 s). Waits without holding a worker.
  boost::asio::awaitable<std::optional<std::string>> start() override;
  void stop() override;
  // 16-bit little-endian PCM at 24 kHz; an odd last byte is ignored.
  void play(std::string pcm) override;
  // The same, answering once the speaker opened for it: the error text when it did not, the
  // thread has stopped or no answer came within the start limit.
  boost::asio::awaitable<std::optional<std::string>> play_checked(std::string pcm);
  void stop_playback() override;
  bool is_playing() const override { return playing_->load(); }
  // Keeps the devices open for the live microphone level while `on`.
  void monitor(bool on) const;
  // Hands `feed` the microphone's echo-cancelled audio until the next dictate; none ends that.
  void dictate(std::optional<DictationFeed> feed) const;

  const std::shared_ptr<AgentSlot>& agent() const { return agent_; }
  runtime::WatchReceiver<float> mic_level() const { return mic_level_; }

 private:
  AudioCommandSender commands_;
  std::shared_ptr<std::atomic<bool>> playing_;
  std::shared_ptr<AgentSlot> agent_;
  runtime::WatchReceiver<float> mic_level_;
  std::chrono::milliseconds start_limit_;
};

// Starts the "zanvel-audio" thread (never joined) over `open` and returns its handle; the
// operating system's error when the thread cannot be created.
std::expected<SystemAudio, std::string> start_system_audio(
    DeviceOpener open, std::chrono::milliseconds start_limit = kAudioStartLimit);

}  // namespace zanvel::agent
