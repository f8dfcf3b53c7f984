// The commands of the "zanvel-audio" thread and their queue: unbounded, first in first out, any
// number of senders and one receiver on the thread. Sending never blocks; the receiver may poll
// or wait. The queue closes for the receiver once every sender is gone, and refuses commands once
// the receiver is gone. Safe to use from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/runtime/oneshot.h"

namespace zanvel::agent {

// Where a dictation's microphone audio goes. Both run on the audio thread (a dictate the queue
// refuses reports on the caller's) and must return quickly.
struct DictationFeed {
  // Each 40 ms of echo-cancelled 16 kHz mono audio, with its level.
  std::function<void(std::vector<float> samples, float level)> audio;
  // The devices could not open or stopped; the feed gets nothing more.
  std::function<void(std::string error)> stopped;
};

namespace audio_command {
// Replies with success once the devices are open, or the error text.
struct Start { runtime::OneshotSender<std::expected<void, std::string>> reply; };
struct Monitor { bool on; };
// Mono, 24 kHz; `opened`, when given, is told whether the speaker opened for it.
struct Play {
  std::vector<float> samples;
  std::optional<runtime::OneshotSender<std::expected<void, std::string>>> opened;
};
struct StopPlayback {};
struct Stop {};
// Keeps the devices open for the feed; none ends the dictation.
struct Dictate { std::optional<DictationFeed> feed; };
}  // namespace audio_command

using SystemAudioCommand = std::variant<audio_command::Start, audio_command::Monitor, audio_command::Play,
                                        audio_command::StopPlayback, audio_command::Stop, audio_command::Dictate>;

namespace detail {
struct AudioCommandQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<SystemAudioCommand> items;
  bool senders_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

// One sender; copies share it, and the queue closes when the last copy is gone.
class AudioCommandSender {
 public:
  // False once the receiver is gone.
  bool send(SystemAudioCommand command) const;

 private:
  friend std::pair<AudioCommandSender, class AudioCommandReceiver> audio_command_queue();
  struct Owner {
    explicit Owner(std::shared_ptr<detail::AudioCommandQueue> queue) : queue(std::move(queue)) {}
    ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    std::shared_ptr<detail::AudioCommandQueue> queue;
  };
  explicit AudioCommandSender(std::shared_ptr<Owner> owner) : owner_(std::move(owner)) {}
  std::shared_ptr<Owner> owner_;
};

// What a take finds: a command, nothing yet, or the end of the queue.
struct AudioCommandClosed {};
using AudioCommandTake = std::variant<std::monostate, SystemAudioCommand, AudioCommandClosed>;

class AudioCommandReceiver {
 public:
  AudioCommandReceiver(AudioCommandReceiver&&) noexcept = default;
  AudioCommandReceiver& operator=(AudioCommandReceiver&&) noexcept = default;
  ~AudioCommandReceiver();

  // The next command without waiting; Closed only once the queue is empty and every sender gone.
  AudioCommandTake try_take();
  // Waits without a limit for the next command or the close.
  std::optional<SystemAudioCommand> wait();

 private:
  friend std::pair<AudioCommandSender, AudioCommandReceiver> audio_command_queue();
  explicit AudioCommandReceiver(std::shared_ptr<detail::AudioCommandQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::AudioCommandQueue> queue_;
};

std::pair<AudioCommandSender, AudioCommandReceiver> audio_command_queue();

}  // namespace zanvel::agent
